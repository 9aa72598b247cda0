#include "app/failure_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/app/cp949_text.h"

namespace quillmar {
namespace {

// The Korean texts as a reader sees them; the system's converter gives the
// bytes that the message boxes must hold (this file and its literals are UTF-8).
const char kCaptionUtf8[] = "Quillmar 업데이트";
const char kFailedUtf8[] = "Quillmar 업데이트를 실패하였습니다.";
const char kTryLaterUtf8[] = "잠시 후 다시 시도하시기 바랍니다.";
const char kReinstallUtf8[] = "홈페이지에 접속하여 다시 설치하시기 바랍니다.";

TEST(FailureMessagesTest, AreTheKoreanTextsInCodePage949) {
    const std::string failed = Cp949FromUtf8(kFailedUtf8);
    ASSERT_FALSE(failed.empty()) << "no CP949 converter";

    EXPECT_EQ(std::string(kFailureCaption), Cp949FromUtf8(kCaptionUtf8));
    EXPECT_EQ(std::string(kRunFailedMessage), failed + "\r\n" + Cp949FromUtf8(kTryLaterUtf8));
    EXPECT_EQ(std::string(kDeleteFailedMessage), failed + "\r\n" + Cp949FromUtf8(kReinstallUtf8));
}

}  // namespace
}  // namespace quillmar
