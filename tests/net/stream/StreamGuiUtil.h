#pragma once
// The offscreen Qt application of the stream tests (its thread, the main
// thread, is the GUI thread) and a pump for its events.
#include <QApplication>
#include <QRgb>
#include <functional>

namespace streamtest {

QApplication& App();
// Runs the GUI thread's events for ms.
void Pump(int ms);
// Pumps until cond holds; false after ms.
bool PumpUntil(const std::function<bool()>& cond, int ms);
// Colours within a few steps of each other (what a round trip through
// 4:2:0 Y'CbCr leaves of a solid colour).
bool NearColour(QRgb a, QRgb b);

}  // namespace streamtest
