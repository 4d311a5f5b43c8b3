#pragma once
// The bar between the main panel's left column and its right column
// (control 211): it moves left and right, its first neighbours lie left of
// it, its second ones right of it. See CSplitterBar.
#include "CSplitterBar.h"

class CVertSplitter : public CSplitterBar {
    Q_OBJECT

public:
    CVertSplitter() : CSplitterBar(true) {}
    ~CVertSplitter() override = default;

    // Also sets both minimums to 10.
    BOOL Create(QWidget* pParent, UINT nID) override;
};
