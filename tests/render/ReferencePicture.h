#pragma once

#include <array>
#include <cstdint>
#include <vector>

// A second, deliberately separate computation of the built-in picture: plain structs and free
// functions that share no code with the renderer, so that a rounding in the wrong place on
// either side shows up as a pixel that differs.
namespace reference {

/// What a reference render saw on its way.
struct RenderStats {
    int maxDepth = 0;                 ///< deepest reflection level at which a ray was traced
    unsigned long tracedRays = 0;     ///< primary and reflected rays traced
    unsigned long reflectedRays = 0;  ///< rays traced at depth 1 or more
    bool depthGuardTripped = false;   ///< the recursion ran away (never in the built-in scene)
};

/// The built-in scene traced for the pixels of [left, right) × [top, bottom) of a
/// width × height image. Three bytes (red, green, blue) per pixel, width pixels a row, top row
/// first; pixels outside the region or the image stay black.
std::vector<std::uint8_t> RenderRegion(unsigned width, unsigned height, unsigned left, unsigned top,
                                       unsigned right, unsigned bottom,
                                       RenderStats* stats = nullptr);

/// The whole 200 × 320 built-in picture.
std::vector<std::uint8_t> RenderPicture(RenderStats* stats = nullptr);

/// The unit direction of the primary ray through column x, row y of the 200 × 320 image.
std::array<double, 3> PrimaryDirection(int x, int y);

/// Whether the primary ray through column x, row y of the 200 × 320 image meets any object.
bool PrimaryRayHits(int x, int y);

/// Writes a binary PPM (P6) of width × height RGB bytes; false when the file cannot be written.
bool WritePpm(const char* path, unsigned width, unsigned height,
              const std::vector<std::uint8_t>& rgb);

}  // namespace reference
