#pragma once
// The fixture of every client test. Each test gets:
// - its own HOME and XDG folders under a fresh temporary folder (so the
//   settings, device table and storage folders of the client land there)
//   and the protocol key, mode 0600, where the network library looks;
// - responders in place of message boxes, file dialogs and the folder
//   opener: what the test does not expect fails it, naming the text;
// - a guard on modal dialogs: one that the test did not expect (ExpectModal)
//   fails the test and does not run, so nothing blocks;
// - in-process device simulators on loopback (AddSimulator) and, inside a
//   private network namespace, a discovery responder (StartDiscovery);
// - at its end: the client's singletons released (the skin store, the
//   master volume with its mixer backend and the menus' state too), the
//   network library cleaned up, simulators stopped, and a check that no
//   thread or descriptor outlived the test (Qt's own image threads, which
//   it keeps for a while after painting a large image, aside).
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CBoxResponder.h"
#include "CFileDialogResponder.h"
#include "CSimDevice.h"

class CLangDialog;
class CClientData;

namespace clientkit {

class CClientTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Paths of this test's folders.
    const QString& Root() const { return m_root; }
    QString Home() const { return m_root + QStringLiteral("/home"); }
    QString ConfigDir() const { return m_root + QStringLiteral("/config/ORVClient"); }

    CBoxResponder& Boxes() { return m_boxes; }
    CFileDialogResponder& FileDialogs() { return m_files; }
    // Runs fn inside the next modal run of template nIDD; fn must end the
    // dialog (a dialog still open afterwards fails the test and is closed).
    void ExpectModal(unsigned nIDD, std::function<void(CLangDialog*)> fn);

    // The network library, initialised without decoder and player.
    void InitNet();
    // A started simulator with an identity of its own.
    CSimDevice& AddSimulator();
    // A slot of the device table pointing at the simulator, logged out.
    void StoreDevice(CClientData* data, int slot, const CSimDevice& sim, const char* user = "admin",
                     const char* password = "admin123");
    // A discovery responder announcing every simulator added so far; it
    // fails the test, and stays silent, outside a private network namespace.
    CDiscoveryResponder& StartDiscovery();

    // Writes a file of the test (parents created).
    static void WriteFile(const QString& path, const QByteArray& bytes);
    static QByteArray ReadFile(const QString& path);

private:
    void SetEnv(const char* name, const QString& value);
    void RestoreEnv();

    QString m_root;
    std::vector<std::pair<std::string, std::unique_ptr<std::string>>> m_savedEnv;
    CBoxResponder m_boxes;
    CFileDialogResponder m_files;
    std::vector<std::unique_ptr<CSimDevice>> m_sims;
    std::unique_ptr<CDiscoveryResponder> m_discovery;
    int m_nFdsBefore = 0;
    int m_nThreadsBefore = 0;
    int m_nPoolThreadsBefore = 0;  // Qt's image threads
};

// True inside a network namespace whose only interface is loopback.
bool InPrivateNetns(std::string* why);

}  // namespace clientkit
