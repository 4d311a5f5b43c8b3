// orv_devsim: simulated recorders as a program of their own, for the client
// and for manual runs (live and playback streams included): one or more
// devices on consecutive 127.0.0.1 ports, optionally answering device
// searches, writing a journal and taking commands from a FIFO. Serves until
// SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>

#include "CDeviceSimulator.h"
#include "CDevsimConfig.h"
#include "CDevsimControl.h"
#include "CDevsimFleet.h"
#include "CDevsimJournal.h"
#include "CDiscoveryResponder.h"
#include "NetInterfaces.h"

namespace {

// Discovery replies are multicast: only where they cannot leave this host.
bool DiscoveryAllowed() {
    auto interfaces = ListNetInterfaces();
    if (interfaces.empty()) {
        std::fputs("orv_devsim: cannot tell which network interfaces are up; --discovery refused\n", stderr);
        return false;
    }
    std::string outside = FirstOutsideInterfaceUp(interfaces);
    if (outside.empty()) return true;
    std::fprintf(stderr,
                 "orv_devsim: --discovery answers by multicast and runs only where loopback alone is up, but %s is "
                 "up; run it in a private network namespace (scripts/netns)\n",
                 outside.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    CDevsimConfig config;
    if (!config.ParseArgs(argc, argv) && config.HelpAsked()) {
        std::fputs(CDevsimConfig::Usage(), stdout);
        return 0;
    }
    if (!config.Error().empty() || !config.LoadKey() || !config.LoadAccounts()) {
        std::fputs(config.Error().c_str(), stderr);
        return 2;
    }
    std::fputs(config.Warning().c_str(), stderr);
    if (config.Discovery() && !DiscoveryAllowed()) return 1;

    // The signals are taken by sigwait below; every thread started later
    // inherits the mask, so none of them is interrupted by one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string why;
    // Declared before the devices: it outlives their connection threads.
    CDevsimJournal journal;
    if (!config.JournalFile().empty() && !journal.Open(config.JournalFile(), &why)) {
        std::fprintf(stderr, "orv_devsim: %s\n", why.c_str());
        return 1;
    }
    CDevsimFleet fleet(config.Key(), config.Accounts(), config.Devices(), config.Channels());
    for (size_t i = 0; i < fleet.Size(); ++i) {
        fleet.Device(i).SetAnswerChannelZero(config.AnswerChannelZero());
        fleet.Device(i).SetFirstKeyFrameDelay(config.FirstKeyFrameDelayMs());
    }
    if (!config.JournalFile().empty()) {
        for (size_t i = 0; i < fleet.Size(); ++i) fleet.Device(i).SetJournal(journal.Sink(static_cast<int>(i + 1)));
    }
    if (!fleet.Start(config.Port(), &why)) {
        std::fprintf(stderr, "orv_devsim: %s\n", why.c_str());
        return 1;
    }
    for (size_t i = 0; i < fleet.Size(); ++i) {
        const auto& id = fleet.IdentityAt(i);
        std::printf("orv_devsim listening on 127.0.0.1:%u (%s, serial %s, MAC %s)\n",
                    static_cast<unsigned>(fleet.Device(i).Port()), id.strName.c_str(), id.strSerial.c_str(),
                    id.strMac.c_str());
    }

    CDiscoveryResponder responder;
    if (config.Discovery()) {
        for (const auto& device : fleet.DiscoveryRecords()) responder.AddDevice(device);
        if (!responder.Start(&why)) {
            std::fprintf(stderr, "orv_devsim: discovery: %s\n", why.c_str());
            return 1;
        }
        std::printf("orv_devsim answers device searches for %zu device(s)\n", fleet.Size());
    }
    CDevsimControl control(fleet, journal);
    if (!config.ControlFifo().empty()) {
        if (!control.Start(config.ControlFifo(), &why)) {
            std::fprintf(stderr, "orv_devsim: control: %s\n", why.c_str());
            return 1;
        }
        std::printf("orv_devsim takes commands from %s\n", config.ControlFifo().c_str());
    }
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    control.Stop();
    responder.Stop();
    fleet.Stop();
    std::printf("orv_devsim stopped\n");
    return 0;
}
