#pragma once
// What the GPIO-input and GPIO-output pages share: the list of the
// device's alarm inputs or outputs (number and name, the names read
// together), the item's number, name and one setting list (input contact
// type, output hold time), a time strategy with a week editor of eight
// rows, and Set with a copy-to list of items.
//
// Each show reads the names, then the first item's block; a row of the
// list made current loads its item. Set checks the schedule when the
// strategy is on, then writes the block to the item and every checked
// item, each with its own name: the typed one for the item shown, the
// others as the name list read them, byte for byte. After a Set the names
// are read again and the first item shows. Set needs the names and the
// block loaded. The list holds at most the 8 names the device sends.
#include <QString>

#include "CBlockImage.h"
#include "CRemoteConfigPage.h"

class CBlockBinding;
class CCheckComboBox;
class CWeekScheduleEditor;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CGpioAlarmPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    // What differs between inputs and outputs.
    struct Kind {
        ORV_Net_DevConfigCmd_e eCmd;
        size_t nBlockSize;
        size_t nWeek;            // where the timetable lies in the block
        const char* pszSetting;  // the setting list's label (263)
        UINT nItemText;          // "GPIO输入%02d" / "GPIO输出%02d"
        UINT nItemPrefix;        // summary prefix of the copy-to list
        bool bSummaryOnGroup;    // see CWeekScheduleEditor::Controls
        // The names of all items (8 x 32 bytes, zeroed first).
        bool (*getNames)(uint32_t dwLoginHandle, char (*names)[32]);
        // How many items the list shows.
        int (*count)(const DeviceRecord& dev);
    };

    Action OnSet();

    CWeekScheduleEditor* Editor() const { return m_pEditor; }

protected:
    CGpioAlarmPage(UINT nIDTemplate, BYTE byDevIndex, QWidget* pParent, const Kind& kind);

    void InitPage() override;
    Flow<> Load() override;
    // After an item's block was shown.
    virtual void OnItemLoaded() {}

    CBlockBinding* Fields() const { return m_pFields; }
    QComboBox* Setting() const { return m_pSetting; }

private:
    Flow<> LoadNameList();
    Flow<> LoadItem();
    // LoadItem as the page's action (the list's current row moved).
    Action ShowItem();
    void UpdateSummary();
    Flow<bool> WriteTo(int nItem, std::vector<uint8_t> ownName);

    const Kind m_kind;
    int m_nItem = 0;
    CBlockImage m_block;
    CBlockImage m_names{256};  // the names as the device sent them
    CBlockBinding* m_pFields = nullptr;
    CWeekScheduleEditor* m_pEditor = nullptr;

    QTreeWidget* m_pList = nullptr;       // 214
    QLabel* m_pNumber = nullptr;          // 1215
    QLineEdit* m_pName = nullptr;         // 1213
    QComboBox* m_pSetting = nullptr;      // 1216
    CCheckComboBox* m_pCopyTo = nullptr;  // 1228
    QPushButton* m_pSet = nullptr;        // 3
};
