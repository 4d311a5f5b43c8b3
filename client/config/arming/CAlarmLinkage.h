#pragma once
// What an alarm input sets off, as the GPIO-input and other-input pages
// show it: sound (with its mode), recording and snapshots of channels,
// alarm outputs, e-mail and screen flash. The lists stop at the 16
// channels and 8 outputs the blocks hold.
#include <QObject>
#include <cstddef>

class CBlockBinding;
class CCheckComboBox;
class QCheckBox;
class QComboBox;
class QWidget;
struct DeviceRecord;

class CAlarmLinkage : public QObject {
public:
    // Where the group stands on its page, in dialog units: the left edge
    // and top of the sound box, the step between rows, the sound box's
    // width and the sound-mode list's left edge (from x) and width.
    struct Layout {
        int x, y, nRowStep, nSoundWidth, nModeX, nModeWidth;
    };
    // Where a block holds each field (record and snapshot: 16 entries,
    // outputs 8).
    struct Offsets {
        size_t sound, soundMode, record, snapshot, email, flash, outputs;
    };

    CAlarmLinkage(QWidget* pPage, const Layout& layout);

    void Bind(CBlockBinding& fields, const Offsets& at) const;
    void Fill(const DeviceRecord& dev);
    // The sound mode follows its box, the lists' summaries their checks.
    void Update();

private:
    QCheckBox* m_pSound = nullptr;          // 1217
    QComboBox* m_pSoundMode = nullptr;      // 1220
    CCheckComboBox* m_pRecord = nullptr;    // 1221
    CCheckComboBox* m_pSnapshot = nullptr;  // 1222
    CCheckComboBox* m_pOutputs = nullptr;   // 1223
    QCheckBox* m_pEmail = nullptr;          // 1218
    QCheckBox* m_pFlash = nullptr;          // 1219
};
