// orv_devsim: the simulated recorder as a program of its own, for the
// client and for manual runs (live and playback streams included). Serves on
// 127.0.0.1 until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>

#include "CDeviceSimulator.h"
#include "CDevsimConfig.h"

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

    // The signals are taken by sigwait below; every thread started later
    // inherits the mask, so none of them is interrupted by one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    devsim::CDeviceSimulator sim(config.Key());
    sim.SetAccounts(config.Accounts());
    sim.SetRecording(false);  // nobody reads the record in a stand-alone run
    if (config.Channels() != 0) {
        auto capacity = sim.Capacity();
        capacity[53] = config.Channels();
        sim.SetCapacity(capacity);
    }
    if (!sim.Start(config.Port())) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", static_cast<unsigned>(config.Port()));
        return 1;
    }
    std::printf("orv_devsim listening on 127.0.0.1:%u\n", static_cast<unsigned>(sim.Port()));
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    sim.Stop();
    std::printf("orv_devsim stopped\n");
    return 0;
}
