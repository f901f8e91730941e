#pragma once

/** \brief Where a pixel's samples fall: a regular grid of samples × samples rays inside each
 * output pixel of a picture drawn `scale` times larger than the camera's pixel grid.
 *
 * The scalar render loops and the packet tracer both place their rays here, so that they trace
 * the very same rays.
 */
class CSampleGrid {
public:
    /// Where sub-sample `sub` of `samples` across output pixel `pixel` of a picture drawn
    /// `scale` times larger falls on the camera's pixel grid:
    /// (pixel + (sub + 0.5) / samples) / scale − 0.5. One sample at scale 1 is the pixel itself.
    static double Coordinate(unsigned pixel, unsigned sub, unsigned samples, unsigned scale);
};
