#pragma once
// Record ids of the BIFF5 and BIFF8 workbook streams that the reader and the
// writer know by name.
#include <cstddef>
#include <cstdint>

namespace BiffId {
// Structure
constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kCodePage = 0x0042;
constexpr uint16_t kDateMode = 0x0022;
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kWindow1 = 0x003D;
constexpr uint16_t kWindow2 = 0x023E;
constexpr uint16_t kFont = 0x0031;
constexpr uint16_t kFormat = 0x041E;
constexpr uint16_t kXf = 0x00E0;
constexpr uint16_t kStyle = 0x0293;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kSst = 0x00FC;
constexpr uint16_t kExtSst = 0x00FF;
constexpr uint16_t kDimensions = 0x0200;

// Cells
constexpr uint16_t kNumber = 0x0203;
constexpr uint16_t kRk = 0x027E;
constexpr uint16_t kMulRk = 0x00BD;
constexpr uint16_t kLabel = 0x0204;
constexpr uint16_t kLabelSst = 0x00FD;
constexpr uint16_t kRString = 0x00D6;
constexpr uint16_t kBlank = 0x0201;
constexpr uint16_t kMulBlank = 0x00BE;
constexpr uint16_t kBoolErr = 0x0205;

// Content that a rewrite from cell values would lose
constexpr uint16_t kFormula = 0x0006;
constexpr uint16_t kFormula3 = 0x0206;
constexpr uint16_t kFormula4 = 0x0406;
constexpr uint16_t kArray = 0x0221;
constexpr uint16_t kShrFmla = 0x04BC;
constexpr uint16_t kTable = 0x0236;
constexpr uint16_t kString = 0x0207;
constexpr uint16_t kNote = 0x001C;
constexpr uint16_t kObj = 0x005D;
constexpr uint16_t kTxo = 0x01B6;
constexpr uint16_t kMsoDrawingGroup = 0x00EB;
constexpr uint16_t kMsoDrawing = 0x00EC;
constexpr uint16_t kMsoDrawingSelection = 0x00ED;
constexpr uint16_t kImData = 0x007F;
constexpr uint16_t kBgPicture = 0x00E9;
constexpr uint16_t kHLink = 0x01B8;
constexpr uint16_t kObProj = 0x00D3;
constexpr uint16_t kSxView = 0x00B0;

// The dt field of BOF: what a substream holds
constexpr uint16_t kBofGlobals = 0x0005;
constexpr uint16_t kBofVbModule = 0x0006;
constexpr uint16_t kBofWorksheet = 0x0010;
constexpr uint16_t kBofChart = 0x0020;
constexpr uint16_t kBofMacroSheet = 0x0040;

constexpr uint16_t kBiff5 = 0x0500;
constexpr uint16_t kBiff8 = 0x0600;

// Largest record payload either version allows a reader to meet.
constexpr size_t kMaxPayload = 8224;

// Days from 1899-12-30, where the 1900 date system counts from, to
// 1904-01-01, where the other one does.
constexpr double k1904Offset = 1462;
// The day after 9999-12-31, the last day a workbook can show.
constexpr double kPastLastDate = 2958466;
}  // namespace BiffId
