// What every page shares: a failed load leaves nothing to send until the
// page is read again; the copy-to loop stops at the first refused target;
// an operator's session sends nothing from any page; a refused write keeps
// the edits.
#include <QAbstractButton>
#include <QComboBox>

#include "CTextTable.h"
#include "ConfigTest.h"

using namespace clientkit;
using namespace configtest;

namespace {

// Looks up the text the client shows for a device result code, so each expected box matches the
// page's own message for that result.
QString ErrorText(uint32_t code) { return CTextTable::GetInstance()->ErrorText(code); }

class PageLifeTest : public ConfigTest {};

TEST_F(PageLifeTest, AFailedLoadDisablesSetUntilThePageIsReadAgain) {
    Login();
    OpenDialog();
    // One case per page: the read that is made to fail while the page loads, and the control whose
    // handler would send the page's values.
    struct Row {
        UINT nIDD;
        uint16_t wGet;  // the read made to fail
        int nSet;
    };
    const Row rows[] = {{343, 0x0301, 382}, {344, 0x031B, 3},  {355, 0x090D, 3},    {504, 0x032D, 3},
                        {506, 0x0327, 3},   {353, 0x070B, 1052}, {543, devsim::CMD_ENCODE_GET, 574},
                        {544, devsim::CMD_ENCODE_GET, 574},      {545, 0x021B, 574}, {546, 0x021F, 574},
                        {551, 0x0A27, 3},   {553, 0x0A2F, 3},  {554, 0x0A33, 3},    {542, 0x0213, 3},
                        {547, 0x0A0B, 574}, {548, 0x0A13, 3},  {549, 0x0A1F, 3},    {550, 0x0A23, 3},
                        {552, 0x0A2B, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE("page " + std::to_string(row.nIDD));
        // Showing a different page first (553 when the page under test is 546 itself) makes the
        // next ShowPage a fresh show that reads the device, so the failure injected next lands on
        // this page's load.
        ShowPage(row.nIDD == 546 ? 553 : 546);
        FailNext(row.wGet, devsim::RES_GET_CONFIG);
        Boxes().ExpectText(ErrorText(devsim::RES_GET_CONFIG), IDOK);
        CRemoteConfigPage* page = ShowPage(row.nIDD);
        // The control is disabled, and the handler is also called directly; ClearJournal first, so
        // only writes from that call are counted.
        EXPECT_FALSE(PageCtrl(page, row.nSet)->isEnabled());
        ClearJournal();
        InvokeHandler(page, row.nSet);
        EXPECT_TRUE(Writes().empty()) << "a direct call sent something";
        // Leaving the page and showing it again reads it with no failure queued, and that read
        // must enable the control again.
        ShowPage(row.nIDD == 546 ? 553 : 546);
        ShowPage(row.nIDD);
        EXPECT_TRUE(PageCtrl(page, row.nSet)->isEnabled());
    }
}

TEST_F(PageLifeTest, ARefusedCopyToTargetEndsTheLoopWithoutSuccess) {
    Login();
    OpenDialog();
    CRemoteConfigPage* page = ShowPage(545);
    // Three more items are checked in list 373, so the Set goes to the page's own channel first
    // and then to each checked one, in order.
    for (const char* item : {"通道02", "通道03", "通道04"}) CheckItem(page, 373, QString::fromUtf8(item));
    // Channel 2's block before the click, so the test can show that the refused write left it
    // unchanged.
    auto third = Sim().ConfigBlock(0x021B, 2);
    // The script answers the first two 0x021D writes with success, and FailNext refuses the one
    // after; the fourth target must then never be written.
    devsim::CommandScript first;
    first.wCmd = 0x021D;
    first.iTimes = 2;
    first.result = 0;
    Sim().AddScript(first);
    FailNext(0x021D, devsim::RES_OPERATE);
    ClearJournal();
    Boxes().ExpectText(ErrorText(devsim::RES_OPERATE), IDOK);
    ClickCtrl(page, 574);
    std::vector<int> targets;
    for (const Sent& s : Writes()) targets.push_back(s.byChannel);
    EXPECT_EQ(targets, (std::vector<int>{0, 1, 2})) << "the refused third ends it";
    EXPECT_EQ(Sim().ConfigBlock(0x021B, 2), third);
    // The one box is the refusal set up above.
    EXPECT_EQ(Boxes().Boxes().size(), 1u) << "no success box";
}

TEST_F(PageLifeTest, ACopyToListWithoutChannelsSendsNothing) {
    // With these two capacity bytes at 0, each copy-to list holds only its select-all item and no
    // channel.
    auto capacity = Sim().Capacity();
    capacity[63] = 0;
    capacity[69] = 0;
    Sim().SetCapacity(capacity);
    Login();
    OpenDialog();
    for (UINT idd : {543u, 544u, 545u}) {
        SCOPED_TRACE(idd);
        CRemoteConfigPage* page = ShowPage(idd);
        EXPECT_EQ(PageCtrl<QComboBox>(page, 373)->count(), 1) << "only the select-all item";
        EXPECT_FALSE(PageCtrl(page, 574)->isEnabled());
        // The handler is called even though its button is disabled, and it must still write
        // nothing.
        InvokeHandler(page, 574);
    }
    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(Boxes().Boxes().empty()) << "no success box for nothing sent";
}

TEST_F(PageLifeTest, AnOperatorSendsNothingFromAnyPage) {
    Login("operator", "op123");
    OpenDialog();
    // For each page, the controls whose handlers would send something; for an operator each one
    // must be disabled and do nothing when invoked.
    const std::vector<std::pair<UINT, std::vector<int>>> senders = {
        {343, {382, 446, 451}},
        {344, {3}},
        {355, {1033, 1034, 1036, 1032, 1037, 1038, 3}},
        {504, {3}},
        {506, {3}},
        {353, {1052, 459, 379, 460, 461, 462, 334, 463}},
        {543, {574}},
        {544, {574}},
        {545, {574}},
        {546, {574}},
        {551, {3}},
        {553, {3}},
        {554, {3}},
        {555, {1012, 1013, 1014, 1015}},
        {542, {252, 557, 291, 3}},
        {547, {574}},
        {548, {3}},
        {549, {3}},
        {550, {3}},
        {552, {3}},
    };
    // Before any page but the first was shown (the user page's buttons
    // included), and once each was read.
    for (bool shown : {false, true}) {
        for (const auto& [idd, ids] : senders) {
            SCOPED_TRACE("page " + std::to_string(idd) + (shown ? " shown" : " not shown yet"));
            // In the first pass Page() fetches a page without showing it, so its controls are
            // checked as they were built; the second pass shows each page, which reads it first.
            CRemoteConfigPage* page = shown ? ShowPage(idd) : Dialog()->Page(idd);
            for (int id : ids) EXPECT_FALSE(PageCtrl(page, id)->isEnabled()) << "control " << id;
            for (int id : ids) InvokeHandler(page, id);
        }
    }
    EXPECT_TRUE(Writes().empty());
}

TEST_F(PageLifeTest, AWriteTheDeviceRefusesKeepsTheEdits) {
    Login();
    OpenDialog();
    CRemoteConfigPage* page = ShowPage(546);
    // The edit that the refused write must not discard.
    PickItem(page, 1082, "PCM");
    FailNext(0x0221, devsim::RES_NO_PERMISSION);
    Boxes().ExpectText(ErrorText(devsim::RES_NO_PERMISSION), IDOK);
    ClickCtrl(page, 574);
    EXPECT_EQ(Boxes().Boxes().size(), 1u) << "no success box";
    // The pick is still shown and Set stays enabled, so the same edit can be sent again.
    ExpectShown(page, {{1082, "PCM"}});
    EXPECT_TRUE(PageCtrl(page, 574)->isEnabled());
    // The next try goes through with the same edit.
    ClearJournal();
    Boxes().ExpectText(QStringLiteral("操作成功！"), IDOK);
    ClickCtrl(page, 574);
    ASSERT_EQ(Writes().size(), 1u);
    // The retried write carries the kept edit: its first byte is 2.
    EXPECT_EQ(Writes()[0].data[0], 2);
}

}  // namespace
