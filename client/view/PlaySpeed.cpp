/*
 * Moves the speed index one step along 10, 9, 8, 7, 0, 1, 2, 3, 4 (1/16 up to 16x); past either
 * end, or from an unused index, the result is -1.
 */
#include "PlaySpeed.h"

int SlowerSpeedIndex(int nIndex) {
    if (nIndex == 0) return 7;
    if (nIndex >= 1 && nIndex <= 4) return nIndex - 1;
    if (nIndex >= 7 && nIndex <= 9) return nIndex + 1;
    return -1;
}

int FasterSpeedIndex(int nIndex) {
    if (nIndex >= 0 && nIndex <= 3) return nIndex + 1;
    if (nIndex == 7) return 0;
    if (nIndex >= 8 && nIndex <= 10) return nIndex - 1;
    return -1;
}
