/*
 * Checks how a program title is made from a path, and how an error thrown by a creation handler
 * ends in a message box. The title cases are a table run with a lead-byte test per entry. The
 * handler cases swap the global ShowMessageBox for a recorder, so that no real box opens and waits
 * for a click.
 */
#include "window_controls/application.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quillmar {
namespace {

// Code page 932: lead bytes 0x81-0x9F and 0xE0-0xFC.
bool Cp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Entries that name no lead-byte test are treated as single-byte text.
struct TitleCase {
    std::string path;
    std::string expected;
    LeadByteTest leadByte = NoLeadBytes;
};

// The double-byte entry splits its literals after \x5C, because the D or d that follows would be
// read as another hex digit. 0x5C is also the backslash, so a search byte by byte would take it
// for a folder end.
const TitleCase kTitleCases[] = {
    {"C:\\Quillmar\\QuillmarUpdate.exe", "Quillmarupdate"},
    {"QuillmarUpdate.exe", "Quillmarupdate"},
    {"C:\\a.b\\QuillmarUpdate.exe", "Quillmarupdate"},  // a "." in the folder does not count
    {"C:\\x\\quillMAR.Update.exe", "quillmar"},         // cut at the first "."
    {"C:\\x\\Quillmar", "Quillmar"},                    // no "."
    {"C:\\x\\.exe", ""},
    {"C:QuillmarUpdate.exe", "Quillmarupdate"},
    {"C:\\x\\Q", "Q"},
    // "\x83\x5C" is one character under code page 932: not a folder end.
    {"C:\\\x83\x5C\\Up\x83\x5C"
     "DATE.exe",
     "Up\x83\x5C"
     "date",
     Cp932LeadByte},
};

TEST(ApplicationTitle, IsTheFileNameCutAtItsFirstDotWithTheRestInLowerCase) {
    for (const TitleCase& c : kTitleCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ApplicationTitle(c.path, c.leadByte), c.expected);
    }
}

struct ShownBox {
    HWND owner;
    std::string text, caption;
    UINT type;
};
std::vector<ShownBox> g_boxes;

// Copies the texts, which need not outlive the call, and answers as if OK had been pressed.
int WINAPI RecordBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    g_boxes.push_back({owner, text, caption, type});
    return IDOK;
}

class CreationHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_boxes.clear();
        // Saved here and put back in TearDown, so that later tests do not go on recording.
        saved_ = ShowMessageBox;
        ShowMessageBox = RecordBox;
    }
    void TearDown() override { ShowMessageBox = saved_; }

  private:
    MessageBoxFunction saved_ = nullptr;
};

TEST_F(CreationHandlerTest, AnErrorLeavingTheHandlerIsShownInTheErrorBoxAndGoesNoFurther) {
    EXPECT_NO_THROW(RunCreationHandler(
        [] { throw std::runtime_error("'proxy' is not a valid integer value"); }));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].owner, nullptr);
    // The thrown text has no full stop; the box adds one.
    EXPECT_EQ(g_boxes[0].text, "'proxy' is not a valid integer value.");
    EXPECT_EQ(g_boxes[0].caption, "form_test");  // this test's own executable
    EXPECT_EQ(g_boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
}

TEST_F(CreationHandlerTest, AHandlerThatEndsNormallyShowsNothing) {
    int runs = 0;
    RunCreationHandler([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(g_boxes.empty());
}

}  // namespace
}  // namespace quillmar
