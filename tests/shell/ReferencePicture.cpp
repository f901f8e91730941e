// Writes the picture a render context draws, as a binary PPM, for the end-to-end test to compare
// the window with. Usage: vemblo_shell_reference OUT.ppm
#include "platform/CImageDC.h"
#include "platform/CRect.h"
#include "render/CTracer.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.ppm\n", argv[0]);
        return 2;
    }
    CImageDC dc(200, 320);
    CTracer tracer;
    tracer.Render(200, 320, CRect{0, 0, 200, 320}, &dc);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "P6\n200 320\n255\n");
    const bool written =
        std::fwrite(dc.GetRgb().data(), 1, dc.GetRgb().size(), out) == dc.GetRgb().size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
