/*
 * Prepares and undoes each client test. SetUp counts the process's descriptors and threads, builds
 * a private folder tree and environment, and installs the responders and the modal guard. TearDown
 * releases the singletons, drains the network library and the queued events, and fails the test
 * for any expectation left unused. It then restores the environment and waits for the thread and
 * descriptor counts to fall back to their SetUp values.
 */
#include "CClientTest.h"

#include <dirent.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "CClientData.h"
#include "CDevEventBridge.h"
#include "CFolderOpener.h"
#include "CLangDialog.h"
#include "CLangManager.h"
#include "CDeviceTask.h"
#include "CMasterVolume.h"
#include "menus/CMenuXP.h"
#include "CModalHook.h"
#include "CMsgBox.h"
#include "skin/CSkinStore.h"
#include "CTextTable.h"
#include "ORV_Net_SDK.h"

namespace clientkit {

namespace {

// Counts every entry readdir returns, "." and ".." included. SetUp and TearDown count the same
// way, so those two cancel out. A folder that cannot be opened counts 0.
int CountEntries(const char* folder) {
    int count = 0;
    if (DIR* dir = opendir(folder)) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

// The names of the process's threads, for a failure message.
std::string ThreadNames() {
    std::string names;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(QString::fromLatin1(entry->d_name)));
            if (comm.open(QIODevice::ReadOnly)) names += " " + comm.readAll().trimmed().toStdString();
        }
        closedir(dir);
    }
    return names;
}

// What the process's descriptors are, for a failure message.
std::string DescriptorTargets() {
    std::string targets;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            QString link = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(QString::fromLatin1(entry->d_name)));
            targets += " " + std::string(entry->d_name) + "=" + link.toStdString();
        }
        closedir(dir);
    }
    return targets;
}

// Qt paints and converts large images on a thread pool of its own (up to
// four threads named so, each with an event descriptor, ending 30 s after
// their last use): those threads and descriptors are Qt's, not a test's.
constexpr const char* kQtPoolThread = "Thread (pooled)";

int CountPoolThreads() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(QString::fromLatin1(entry->d_name)));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == kQtPoolThread) ++count;
        }
        closedir(dir);
    }
    return count;
}

// Waits (serving events) until the count, less what Qt's pool added since
// pooledBefore, settles at its old value.
bool Settles(const char* folder, int count, int pooledBefore, int perPoolThread) {
    // qWaitFor serves events while it polls, for up to 3000 ms, and returns false if the condition
    // never held.
    return QTest::qWaitFor(
        [&] {
            // Pool threads that existed at SetUp are already in the baseline, so only growth is
            // forgiven, and the max keeps a pool that shrank from adding to it. Example:
            // pooledBefore 1, three pooled now, perPoolThread 1: two entries are forgiven, so 12
            // entries settle against a count of 10.
            int pooled = std::max(0, CountPoolThreads() - pooledBefore);
            return CountEntries(folder) - pooled * perPoolThread <= count;
        },
        3000);
}

}  // namespace

bool InPrivateNetns(std::string* why) {
    // A namespace whose only interface is lo counts as private. On a listing failure or extra
    // interfaces the reason is written through why, so why must not be null.
    struct if_nameindex* list = if_nameindex();
    if (list == nullptr) {
        *why = "cannot list network interfaces";
        return false;
    }
    std::string others;
    for (struct if_nameindex* it = list; it->if_index != 0; ++it)
        if (std::string(it->if_name) != "lo") others += std::string(" ") + it->if_name;
    if_freenameindex(list);
    if (others.empty()) return true;
    *why = "interfaces besides lo:" + others + "; run inside a private network namespace (scripts/test)";
    return false;
}

void CClientTest::SetEnv(const char* name, const QString& value) {
    const char* old = std::getenv(name);
    // The old value is saved before the change, as null when the variable was unset, so RestoreEnv
    // can unset it again. Setting one name twice saves it twice, and the reverse walk ends on the
    // first, original value.
    m_savedEnv.emplace_back(name, old != nullptr ? std::make_unique<std::string>(old) : nullptr);
    // A null QString unsets the variable; an empty but non-null one sets it to empty.
    if (value.isNull())
        unsetenv(name);
    else
        setenv(name, QFile::encodeName(value).constData(), 1);
}

void CClientTest::RestoreEnv() {
    for (auto it = m_savedEnv.rbegin(); it != m_savedEnv.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
    m_savedEnv.clear();
}

void CClientTest::SetUp() {
    // A new run of the client: device tasks' results are taken again (the
    // last test's end dropped them).
    CDeviceTask::Resume();
    // The baselines are taken before the test makes any folder, thread or descriptor, so TearDown
    // compares against the process as it was before the test.
    m_nFdsBefore = CountEntries("/proc/self/fd");
    m_nThreadsBefore = CountEntries("/proc/self/task");
    m_nPoolThreadsBefore = CountPoolThreads();
    char dir[] = "/tmp/orvclientXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_root = QString::fromLatin1(dir);
    for (const char* sub : {"/home", "/config/ORVClient", "/run", "/data", "/cache"})
        QDir().mkpath(m_root + QLatin1String(sub));
    // The run and config folders get mode 0700 whatever the umask gave mkpath.
    chmod((m_root + "/run").toLocal8Bit().constData(), 0700);
    chmod((m_root + "/config/ORVClient").toLocal8Bit().constData(), 0700);
    SetEnv("HOME", Home());
    SetEnv("XDG_CONFIG_HOME", m_root + "/config");
    SetEnv("XDG_RUNTIME_DIR", m_root + "/run");
    SetEnv("XDG_DATA_HOME", m_root + "/data");
    SetEnv("XDG_CACHE_HOME", m_root + "/cache");
    SetEnv("ORV_DEVICE_KEY_FILE", QString());
    SetEnv("ORV_TEST_MSGBOX", QString());
    QString key = ConfigDir() + "/device.key";
    WriteFile(key, QByteArray::fromStdString(kTestKey + "\n"));
    chmod(QFile::encodeName(key).constData(), 0600);

    m_boxes.Reset();
    m_files.Reset();
    // Each test is a run of its own: a failed save may show its one box.
    CClientData::ResetSaveBoxes();
    // These lambdas capture this. TearDown removes them only after the queued events, which might
    // still show a box or dialog, have been served.
    CMsgBox::SetResponder([this](const MsgBoxRequest& r) { return m_boxes.Answer(r); });
    CFileDialogs::SetResponder([this](const FileDialogRequest& r) { return m_files.Answer(r); });
    CFolderOpener::SetResponder([this](const QString& folder) { return m_files.OpenFolder(folder); });
    CModalHook::Clear();
    // A modal dialog that no ExpectModal claimed reaches this guard, which fails the test and
    // names the dialog's template and title.
    CModalHook::SetGuard([](CLangDialog* dlg) {
        ADD_FAILURE() << "unexpected modal dialog, template " << dlg->GetTemplateId() << " \""
                      << dlg->windowTitle().toStdString() << "\"";
    });
}

void CClientTest::TearDown() {
    CDevEventBridge::Instance()->Detach();
    CClientData::ReleaseInstance();
    CLangManager::ReleaseInstance();
    CTextTable::ReleaseInstance();
    CMasterVolume::ReleaseInstance();
    CMasterVolume::SetBackendFactory(nullptr);
    CMenuXP::ResetState();
    CSkinStore::ReleaseInstance();
    // A login or logout still under way ends within the library's
    // time-outs, before the library goes; no test leaves its thread behind.
    CDeviceTask::WaitAll();
    while (ORV_Net_LastErrorGet() != NET_ERR_UNINIT) ORV_Net_Cleanup();
    // The simulators and the discovery responder are destroyed only after the library is cleaned
    // up and every device task has been waited for.
    m_discovery.reset();
    m_sims.clear();
    // Events the test left queued (posted messages, device events) are
    // served while the responders still stand.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // What those results let go of (a login nobody took logs out).
    CDeviceTask::WaitAll();
    QCoreApplication::sendPostedEvents();

    // Clear returns the number of ExpectModal entries still waiting. Those, and any unused box or
    // file answers, fail the test before the responders are removed.
    size_t hooks = CModalHook::Clear();
    EXPECT_EQ(hooks, 0u) << "expected modal dialogs that never opened";
    EXPECT_EQ(m_boxes.Unanswered(), 0u) << "expected message boxes that never showed";
    EXPECT_EQ(m_files.Unanswered(), 0u) << "expected file dialogs that never opened";
    CMsgBox::SetResponder(nullptr);
    CFileDialogs::SetResponder(nullptr);
    CFolderOpener::SetResponder(nullptr);

    RestoreEnv();
    // An empty root means SetUp stopped before mkdtemp succeeded, so there is nothing to remove.
    if (!m_root.isEmpty()) QDir(m_root).removeRecursively();
    // The thread and descriptor checks come last, after everything above has had its chance to
    // end. Each pool thread Qt added since SetUp is allowed one thread and one descriptor.
    EXPECT_TRUE(Settles("/proc/self/task", m_nThreadsBefore, m_nPoolThreadsBefore, 1))
        << "a thread outlived the test; threads:" << ThreadNames();
    EXPECT_TRUE(Settles("/proc/self/fd", m_nFdsBefore, m_nPoolThreadsBefore, 1))
        << "a descriptor outlived the test:" << DescriptorTargets();
}

void CClientTest::ExpectModal(unsigned nIDD, std::function<void(CLangDialog*)> fn) {
    // fn is moved into the hook. If the dialog is still visible after fn runs, the test fails and
    // the dialog is ended with IDCANCEL so the modal run cannot block.
    CModalHook::Expect(nIDD, [fn = std::move(fn)](CLangDialog* dlg) {
        fn(dlg);
        if (dlg->isVisible()) {
            ADD_FAILURE() << "modal dialog " << dlg->GetTemplateId() << " left open by the test";
            dlg->EndDialog(IDCANCEL);
        }
    });
}

void CClientTest::InitNet() { ASSERT_TRUE(ORV_Net_Init("", "")); }

CSimDevice& CClientTest::AddSimulator() {
    // Each simulator takes the next number from 1 as its identity and is kept until TearDown
    // clears m_sims. A failed Start fails the test, but the simulator is still returned.
    m_sims.push_back(std::make_unique<CSimDevice>(static_cast<int>(m_sims.size()) + 1));
    EXPECT_TRUE(m_sims.back()->Start());
    return *m_sims.back();
}

void CClientTest::StoreDevice(CClientData* data, int slot, const CSimDevice& sim, const char* user,
                              const char* password) {
    // slot indexes stDevice without a check, so it must be in range.
    DeviceRecord& dev = data->stDevice[slot];
    CopyTextField(dev.szDevName, sizeof(dev.szDevName), sim.Name().c_str(), sim.Name().size() + 1, 31);
    CopyTextField(dev.szIP, sizeof(dev.szIP), "127.0.0.1", 10, 17);
    dev.wPort = sim.Port();
    CopyTextField(dev.szUserName, sizeof(dev.szUserName), user, 32, 31);
    CopyTextField(dev.szPassword, sizeof(dev.szPassword), password, 32, 31);
}

CDiscoveryResponder& CClientTest::StartDiscovery() {
    m_discovery = std::make_unique<CDiscoveryResponder>();
    for (const auto& sim : m_sims) m_discovery->AddDevice(sim->DiscoveryRecord());
    // Its replies are multicast: it never starts where they could leave.
    std::string why;
    if (!InPrivateNetns(&why)) {
        ADD_FAILURE() << why;
        return *m_discovery;
    }
    EXPECT_TRUE(m_discovery->Start(&why)) << why;
    return *m_discovery;
}

void CClientTest::WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // An ASSERT in a void helper returns only from the helper, so the calling test keeps running
    // after a failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray CClientTest::ReadFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as an empty array and does not fail the test.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace clientkit
