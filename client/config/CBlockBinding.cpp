/*
 * Binds controls to offsets of one CBlockImage. Each registration call appends a Field record, and
 * Show walks the records in registration order, copying image values into their controls. Store
 * walks them again and copies back, stopping at the first field that cannot store. Fields are
 * separate heap records, so the pointer a text edit's signal handler holds stays valid as more
 * fields are added. The static combo helpers apply the same extra-item rule that ShowField uses,
 * for pages to call directly.
 */
#include "CBlockBinding.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QSignalBlocker>
#include <cstring>

#include "CBlockImage.h"
#include "CGbkCodec.h"
#include "CGbkValidator.h"
#include "controls/CCheckComboBox.h"
#include "controls/CNumEdit.h"

namespace {
// Marks the extra item that shows a value no item of the list offers.
constexpr int kExtraRole = Qt::UserRole + 0x200;
}  // namespace

// One binding. For a check list nWidth counts one-byte entries rather than the width of a single
// value; for a radio group pCtrl is the spare button, which may be null.
struct CBlockBinding::Field {
    enum Kind { kCheck, kCombo, kRadios, kNumber, kText, kCheckList };
    Kind eKind = kCheck;
    QWidget* pCtrl = nullptr;
    size_t nOffset = 0;
    size_t nWidth = 0;
    // Radio groups: the buttons with their values, and the spare button.
    std::vector<std::pair<QAbstractButton*, int>> radios;
    QAbstractButton* pSpare = nullptr;
    // The value the spare button showed at the last Show; Store writes it back while the spare is
    // still checked.
    int64_t nSpareValue = 0;
    // Texts: typed into since the last Show.
    bool bEdited = false;
};

CBlockBinding::CBlockBinding(CBlockImage& image, QObject* pParent) : QObject(pParent), m_image(image) {}

CBlockBinding::~CBlockBinding() = default;

// The returned pointer stays valid for the binding's whole life, because each Field has its own
// allocation however often m_fields reallocates.
CBlockBinding::Field* CBlockBinding::AddField(int nKind, QWidget* pCtrl, size_t offset, size_t width) {
    auto field = std::make_unique<Field>();
    field->eKind = static_cast<Field::Kind>(nKind);
    field->pCtrl = pCtrl;
    field->nOffset = offset;
    field->nWidth = width;
    m_fields.push_back(std::move(field));
    return m_fields.back().get();
}

void CBlockBinding::Check(QAbstractButton* box, size_t offset, size_t width) { AddField(Field::kCheck, box, offset, width); }

void CBlockBinding::Combo(QComboBox* combo, size_t offset, size_t width) { AddField(Field::kCombo, combo, offset, width); }

void CBlockBinding::Radios(std::vector<std::pair<QAbstractButton*, int>> buttons, QAbstractButton* spare,
                           size_t offset, size_t width) {
    // The spare stays hidden until a Show meets a value that none of the listed buttons carries.
    Field* field = AddField(Field::kRadios, spare, offset, width);
    field->radios = std::move(buttons);
    field->pSpare = spare;
    if (spare != nullptr) spare->hide();
}

void CBlockBinding::Number(QLineEdit* edit, size_t offset, size_t width) { AddField(Field::kNumber, edit, offset, width); }

void CBlockBinding::Text(QLineEdit* edit, size_t offset, size_t width, int maxBytes) {
    // The validator is parented to the edit, so it goes with the edit.
    edit->setValidator(new CGbkValidator(maxBytes, edit));
    Field* field = AddField(Field::kText, edit, offset, width);
    // textEdited fires only for user typing, not for setText, so Show filling the edit never marks
    // it edited; using this as context drops the connection with the binding.
    connect(edit, &QLineEdit::textEdited, this, [field] { field->bEdited = true; });
}

void CBlockBinding::CheckList(CCheckComboBox* list, size_t offset, size_t entries) {
    AddField(Field::kCheckList, list, offset, entries);
}

void CBlockBinding::Show() {
    for (auto& field : m_fields) ShowField(*field);
}

bool CBlockBinding::Store() {
    // Fields before the failing one have already been written into the image.
    for (auto& field : m_fields)
        if (!StoreField(*field)) return false;
    return true;
}

bool CBlockBinding::IsEdited(const QLineEdit* edit) const {
    // The first field bound to that edit answers; an edit no field is bound to counts as not
    // edited.
    for (const auto& field : m_fields)
        if (field->pCtrl == edit) return field->bEdited;
    return false;
}

void CBlockBinding::ShowField(Field& field) {
    // For a radio group this blocks only the spare button; the matched button is blocked on its
    // own below.
    const QSignalBlocker block(field.pCtrl);
    // For example, a 1-byte field holding 0xFF shows 255, while a 2-byte field holding 0xFFFF
    // shows -1.
    int64_t value = field.nWidth == 1 ? static_cast<int64_t>(m_image.Get(field.nOffset, 1))
                                      : m_image.GetSigned(field.nOffset, field.nWidth);
    switch (field.eKind) {
        case Field::kCheck:
            static_cast<QAbstractButton*>(field.pCtrl)->setChecked(value != 0);
            return;
        case Field::kCombo:
            SelectValue(static_cast<QComboBox*>(field.pCtrl), value);
            return;
        case Field::kNumber:
            // The value is cut to 32 bits before it is printed.
            static_cast<QLineEdit*>(field.pCtrl)->setText(QString::number(static_cast<int32_t>(value)));
            return;
        case Field::kText: {
            const char* bytes = m_image.Field(field.nOffset, field.nWidth);
            static_cast<QLineEdit*>(field.pCtrl)->setText(bytes != nullptr ? CGbkCodec::ToUnicode(bytes, field.nWidth) : QString());
            // Showing the loaded text starts a fresh edit: until the user types, Store leaves
            // these bytes alone.
            field.bEdited = false;
            return;
        }
        case Field::kCheckList: {
            auto* list = static_cast<CCheckComboBox*>(field.pCtrl);
            for (int i = 0; i < list->count(); ++i) {
                int entry = list->itemData(i).toInt();
                // Items whose data is outside [0, entries) map to no byte and are skipped, such as
                // the -1 item that FillCheckList appends.
                if (entry < 0 || static_cast<size_t>(entry) >= field.nWidth) continue;
                list->SetCheck(i, m_image.U8(field.nOffset + static_cast<size_t>(entry)) != 0 ? TRUE : FALSE);
            }
            return;
        }
        case Field::kRadios: {
            QAbstractButton* match = nullptr;
            // If several buttons carry the value, the last one in the list wins.
            for (auto& [button, data] : field.radios)
                if (data == value) match = button;
            if (field.pSpare != nullptr) {
                // The spare is visible only for an unlisted value, but its text and nSpareValue
                // are refreshed on every Show.
                field.pSpare->setVisible(match == nullptr);
                field.pSpare->setText(QString::number(value));
                field.nSpareValue = value;
                if (match == nullptr) match = field.pSpare;
            }
            if (match != nullptr) {
                const QSignalBlocker blockMatch(match);
                match->setChecked(true);
            }
            return;
        }
    }
}

bool CBlockBinding::StoreField(Field& field) {
    switch (field.eKind) {
        case Field::kCheck:
            // Wider fields get 1 in the low byte and zeros above, since Put writes little-endian:
            // width 4 gives 01 00 00 00.
            m_image.Put(field.nOffset, field.nWidth, static_cast<QAbstractButton*>(field.pCtrl)->isChecked() ? 1 : 0);
            return true;
        case Field::kCombo: {
            int64_t value = 0;
            // With no selection the field is left untouched and Store stops here.
            if (!SelectedValue(static_cast<QComboBox*>(field.pCtrl), &value)) return false;
            m_image.Put(field.nOffset, field.nWidth, static_cast<uint64_t>(value));
            return true;
        }
        case Field::kNumber:
            m_image.Put(field.nOffset, field.nWidth,
                        static_cast<uint32_t>(CNumEdit::ReadNumber(static_cast<QLineEdit*>(field.pCtrl)->text())));
            return true;
        case Field::kText: {
            char* bytes = m_image.Field(field.nOffset, field.nWidth);
            // An unedited text, or a field outside the block, keeps its loaded bytes exactly.
            if (bytes == nullptr || !field.bEdited) return true;
            CGbkCodec::FromUnicode(static_cast<QLineEdit*>(field.pCtrl)->text(), bytes, field.nWidth);
            return true;
        }
        case Field::kCheckList: {
            auto* list = static_cast<CCheckComboBox*>(field.pCtrl);
            for (int i = 0; i < list->count(); ++i) {
                int entry = list->itemData(i).toInt();
                if (entry < 0 || static_cast<size_t>(entry) >= field.nWidth) continue;
                m_image.PutU8(field.nOffset + static_cast<size_t>(entry), list->IsChecked(i) ? 1 : 0);
            }
            return true;
        }
        case Field::kRadios: {
            for (auto& [button, data] : field.radios) {
                // The first checked listed button supplies the value.
                if (!button->isChecked()) continue;
                m_image.Put(field.nOffset, field.nWidth, static_cast<uint64_t>(static_cast<int64_t>(data)));
                return true;
            }
            // No listed button and no checked spare: nothing is written and Store fails.
            if (field.pSpare == nullptr || !field.pSpare->isChecked()) return false;
            m_image.Put(field.nOffset, field.nWidth, static_cast<uint64_t>(field.nSpareValue));
            return true;
        }
    }
    return false;
}

bool CBlockBinding::IsExtraItem(const QComboBox* combo, int index) {
    return combo->itemData(index, kExtraRole).toBool();
}

void CBlockBinding::SelectValue(QComboBox* combo, int64_t value) {
    // Walking backwards keeps the indices still to be visited valid as items are removed.
    for (int i = combo->count() - 1; i >= 0; --i)
        if (IsExtraItem(combo, i)) combo->removeItem(i);
    int found = combo->findData(QVariant::fromValue<qlonglong>(value));
    // A second pass compares each item's data converted with toLongLong, so an item whose stored
    // variant findData did not match as a qlonglong still counts.
    for (int i = 0; found < 0 && i < combo->count(); ++i)
        if (combo->itemData(i).toLongLong() == value) found = i;
    // For example, items 0, 1 and 2 with a device value of 5 append an italic item "5" carrying
    // data 5, which the next Show removes before looking again.
    if (found < 0) {
        combo->addItem(QString::number(value), QVariant::fromValue<qlonglong>(value));
        found = combo->count() - 1;
        QFont italic = combo->font();
        italic.setItalic(true);
        combo->setItemData(found, italic, Qt::FontRole);
        combo->setItemData(found, true, kExtraRole);
    }
    combo->setCurrentIndex(found);
}

void CBlockBinding::SelectListedValue(QComboBox* combo, int64_t value) {
    for (int i = 0; i < combo->count(); ++i) {
        // Extra items are never chosen here; with no listed match the current selection stays.
        if (IsExtraItem(combo, i) || combo->itemData(i).toLongLong() != value) continue;
        combo->setCurrentIndex(i);
        return;
    }
}

bool CBlockBinding::SelectedValue(const QComboBox* combo, int64_t* value) {
    int index = combo->currentIndex();
    // currentIndex is -1 for an empty combo or one with nothing selected.
    if (index < 0) return false;
    *value = combo->itemData(index).toLongLong();
    return true;
}
