/*
 * The horizontal bar: a CSplitterBar whose drag moves along y.
 */
#include "CHorzSplitter.h"

CHorzSplitter::CHorzSplitter() : CSplitterBar(false) {}
