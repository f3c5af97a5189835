#pragma once

#include "imaging/Image.h"

#include <vector>

namespace lumivale::imaging {

// Averages a picture that arrives a band of rows at a time down by a whole factor in both directions,
// so that a large picture is reduced without ever being held whole. Output pixel (i, j) is the mean of
// the input block (i k .. i k + k - 1, j k .. j k + k - 1); blocks at the right and bottom edges average
// the pixels they have. Output size ceil(width / k) x ceil(height / k).
class BoxShrinker {
public:
    // The largest factor that leaves at least twice `maxLongSide` on the longer side (1 when none does),
    // so that a Lanczos reduction of the result to `maxLongSide` still sees every detail it can show.
    static int factorFor(int width, int height, int maxLongSide);

    BoxShrinker(int width, int height, int factor, int channels = 4);

    // Whether the output could be made (false for sizes the engine refuses).
    bool isValid() const { return !out_.isEmpty(); }
    int factor() const { return k_; }

    // The next rows of the picture, top to bottom: as many rows as `band` holds, `width` pixels each.
    void add(const Image& band);

    // The reduced picture; rows never given stay black.
    Image finish();

private:
    void flushRow();

    int width_, height_, k_, channels_;
    Image out_;
    std::vector<double> sums_;
    int rowsInBlock_ = 0;
    int nextInputRow_ = 0;
};

} // namespace lumivale::imaging
