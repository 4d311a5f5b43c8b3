#pragma once
// Controls bound to the fields of one block image: a page lists, once, which
// control edits which offset and width, and loading and saving the block
// become Show (image to controls) and Store (controls to image). Bytes no
// control is bound to are never touched, so they go back as loaded.
//
// What each kind of control does with its field:
// - Check box: non-zero shows checked; checked stores 1, unchecked 0.
// - Combo: selects the item whose data equals the field. A value no item
//   offers becomes an extra item showing the raw number (italic, data = the
//   value), selected until the next Show; Store writes the selected item's
//   data, so an untouched combo gives the value back. No selection: Store
//   fails and the page sends nothing.
// - Radio group: as a combo, with a spare button the page placed that shows
//   an unlisted value.
// - Number: a signed decimal; Store reads the text as CNumEdit does.
// - Text: GBK through the client's converter, typed under its byte-limited
//   validator; a text the user did not edit since the last Show goes back as
//   loaded, byte for byte (a field may fill its width without a NUL, or hold
//   bytes that are not GBK).
// - Check list: item with data i is entry i (one byte each, from offset);
//   entries the list does not show are not touched.
// Fields of 1 byte read unsigned, of 2 or 4 bytes signed.
//
// Show sets the controls under QSignalBlockers, so filling them never runs a
// user handler. Owned by its page; GUI thread only.
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CBlockImage;
class CCheckComboBox;
class QAbstractButton;
class QComboBox;
class QLineEdit;

class CBlockBinding : public QObject {
    Q_OBJECT

public:
    CBlockBinding(CBlockImage& image, QObject* pParent);
    ~CBlockBinding() override;

    CBlockImage& Image() const { return m_image; }

    void Check(QAbstractButton* box, size_t offset, size_t width = 1);
    void Combo(QComboBox* combo, size_t offset, size_t width);
    void Radios(std::vector<std::pair<QAbstractButton*, int>> buttons, QAbstractButton* spare, size_t offset,
                size_t width);
    void Number(QLineEdit* edit, size_t offset, size_t width = 4);
    // Installs the validator (maxBytes GBK bytes) on the edit.
    void Text(QLineEdit* edit, size_t offset, size_t width, int maxBytes);
    void CheckList(CCheckComboBox* list, size_t offset, size_t entries);

    void Show();
    // False, with the image partly stored, when a combo or radio group has
    // no selection.
    bool Store();
    // True when the user typed into that text edit since the last Show.
    bool IsEdited(const QLineEdit* edit) const;

    // The K4 rule for any combo: select the item of that value, or an extra
    // item showing it; earlier extra items go first.
    static void SelectValue(QComboBox* combo, int64_t value);
    // Selects the listed item of that value; none keeps the selection (a
    // value that comes from a table, not from the device, is no K4 value).
    static void SelectListedValue(QComboBox* combo, int64_t value);
    // The selected item's data; false when nothing is selected.
    static bool SelectedValue(const QComboBox* combo, int64_t* value);
    static bool IsExtraItem(const QComboBox* combo, int index);

private:
    struct Field;

    Field* AddField(int nKind, QWidget* pCtrl, size_t offset, size_t width);
    void ShowField(Field& field);
    bool StoreField(Field& field);

    CBlockImage& m_image;
    std::vector<std::unique_ptr<Field>> m_fields;
};
