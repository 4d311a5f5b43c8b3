#pragma once
// The bar between the top and bottom panels of the main panel's right
// column (control 212): it moves up and down, its first neighbours lie
// above it, its second ones below it. See CSplitterBar.
#include "CSplitterBar.h"

class CHorzSplitter : public CSplitterBar {
    Q_OBJECT

public:
    CHorzSplitter();
    ~CHorzSplitter() override = default;
};
