#ifndef QUILLMAR_TESTS_APP_CODE_PAGES_H
#define QUILLMAR_TESTS_APP_CODE_PAGES_H

// Lead bytes of the double-byte code pages the tests use.
inline bool Cp932LeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
inline bool Cp949LeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

#endif
