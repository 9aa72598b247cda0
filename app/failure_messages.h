#ifndef QUILLMAR_APP_FAILURE_MESSAGES_H
#define QUILLMAR_APP_FAILURE_MESSAGES_H

namespace quillmar {

// The texts of the two failure message boxes, held as code page 949 bytes and
// shown through the 8-bit message box: on a Korean system they read as below,
// elsewhere the same bytes are read in that system's code page.

// "Quillmar 업데이트"
inline constexpr char kFailureCaption[] = "Quillmar \xbe\xf7\xb5\xa5\xc0\xcc\xc6\xae";

// After a failed run:
// "Quillmar 업데이트를 실패하였습니다." / "잠시 후 다시 시도하시기 바랍니다."
inline constexpr char kRunFailedMessage[] =
    "Quillmar \xbe\xf7\xb5\xa5\xc0\xcc\xc6\xae\xb8\xa6 \xbd\xc7\xc6\xd0\xc7\xcf\xbf\xb4\xbd\xc0"
    "\xb4\xcf\xb4\xd9."
    "\r\n"
    "\xc0\xe1\xbd\xc3 \xc8\xc4 \xb4\xd9\xbd\xc3 \xbd\xc3\xb5\xb5\xc7\xcf\xbd\xc3\xb1\xe2 "
    "\xb9\xd9\xb6\xf8\xb4\xcf\xb4\xd9.";

// When an old file cannot be deleted:
// "Quillmar 업데이트를 실패하였습니다." / "홈페이지에 접속하여 다시 설치하시기 바랍니다."
inline constexpr char kDeleteFailedMessage[] =
    "Quillmar \xbe\xf7\xb5\xa5\xc0\xcc\xc6\xae\xb8\xa6 \xbd\xc7\xc6\xd0\xc7\xcf\xbf\xb4\xbd\xc0"
    "\xb4\xcf\xb4\xd9."
    "\r\n"
    "\xc8\xa8\xc6\xe4\xc0\xcc\xc1\xf6\xbf\xa1 \xc1\xa2\xbc\xd3\xc7\xcf\xbf\xa9 \xb4\xd9\xbd\xc3 "
    "\xbc\xb3\xc4\xa1\xc7\xcf\xbd\xc3\xb1\xe2 \xb9\xd9\xb6\xf8\xb4\xcf\xb4\xd9.";

}  // namespace quillmar

#endif
