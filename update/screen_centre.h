#ifndef QUILLMAR_UPDATE_SCREEN_CENTRE_H
#define QUILLMAR_UPDATE_SCREEN_CENTRE_H

namespace quillmar {

// Where a window of the given extent starts so that it is centred on the
// screen: the difference halved, truncated toward zero (13 gives 6, -11 gives -5).
constexpr int CentredStart(int screenExtent, int windowExtent) {
    return (screenExtent - windowExtent) / 2;
}

}  // namespace quillmar

#endif
