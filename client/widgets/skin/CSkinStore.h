#pragma once
// The skin store: the client's 201 skin images, decoded once from the baked
// skin (CSkinResources) into slots 0..200, and its four Tahoma fonts.
// Windows take an image or a font straight from the public arrays by slot
// and test an image with isNull() where their drawing says so; a resource
// that is missing or does not decode leaves its slot null.
//
// Life: made by the first GetInstance (which loads everything), kept across
// the restart after a language change, destroyed by ReleaseInstance at
// shut-down. Images are never changed after loading. GUI thread only.
#include <QFont>
#include <QImage>
#include <array>

class CSkinStore {
public:
    static constexpr int kImageCount = 201;
    static constexpr int kFontCount = 4;

    // The PNG resource id of each slot.
    static constexpr std::array<int, kImageCount> kSlotIds = {
        535, 533, 395, 396, 397, 394, 399, 400, 401, 398,  // 0-9
        392, 237, 236, 238, 235, 376, 379, 377, 378, 233,  // 10-19
        232, 234, 231, 320, 318, 315, 316, 359, 358, 360,  // 20-29
        357, 356, 355, 353, 354, 297, 296, 298, 302, 301,  // 30-39
        303, 423, 422, 424, 421, 470, 471, 245, 246, 136,  // 40-49
        244, 249, 243, 242, 239, 247, 419, 420, 387, 252,  // 50-59
        135, 253, 478, 254, 207, 208, 209, 342, 477, 263,  // 60-69
        375, 137, 147, 144, 145, 146, 441, 442, 443, 444,  // 70-79
        467, 468, 469, 466, 457, 458, 459, 460, 454, 455,  // 80-89
        456, 451, 461, 462, 463, 464, 449, 450, 452, 453,  // 90-99
        445, 446, 447, 448, 221, 220, 222, 219, 251, 223,  // 100-109
        270, 271, 272, 273, 274, 275, 276, 269, 293, 292,  // 110-119
        288, 287, 291, 290, 282, 289, 294, 286, 285, 284,  // 120-129
        283, 281, 280, 312, 313, 380, 382, 383, 381, 393,  // 130-139
        386, 384, 385, 415, 417, 416, 418, 413, 407, 406,  // 140-149
        408, 405, 411, 410, 412, 409, 403, 402, 404, 414,  // 150-159
        328, 329, 330, 327, 299, 314, 210, 218, 214, 213,  // 160-169
        215, 212, 211, 334, 331, 333, 332, 349, 345, 348,  // 170-179
        373, 370, 374, 372, 371, 425, 432, 426, 436, 430,  // 180-189
        429, 431, 428, 437, 438, 439, 440, 427, 433, 434,  // 190-199
        435,                                               // 200
    };

    // Fonts: face Tahoma, LOGFONT cell height and weight.
    struct FontSpec {
        int nHeight;
        int nWeight;
    };
    static constexpr std::array<FontSpec, kFontCount> kFonts = {{
        {20, 600},  // 0: no window the client opens
        {16, 600},  // 1: live view, remote and local playback bars
        {14, 600},  // 2: device panel, record search panel
        {14, 500},  // 3: remote and local playback bars
    }};

    static CSkinStore* GetInstance();
    static void ReleaseInstance();
    virtual ~CSkinStore() = default;
    CSkinStore(const CSkinStore&) = delete;
    CSkinStore& operator=(const CSkinStore&) = delete;

    // Decodes every slot's PNG (32-bit with alpha, not premultiplied).
    void LoadImages();

    // Read-only after loading.
    QImage m_img[kImageCount];
    QFont m_font[kFontCount];

private:
    CSkinStore();
};
