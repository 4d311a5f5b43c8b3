/*
 * Holds an ended stream's op type and its recording until StopSave finishes that recording.
 */
#include "stream/CEndedStream.h"

#include "core/NetLastError.h"

CEndedStream::CEndedStream(uint32_t opType, std::unique_ptr<IStreamRecorder> recording)
    : m_dwOpType(opType), m_recording(std::move(recording)) {}

bool CEndedStream::StopSave() {
    std::unique_ptr<IStreamRecorder> recording;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        recording = std::move(m_recording);
    }
    // A later call finds no recording and returns true; a failed Finish sets NET_ERR_FILE_OPEN.
    return !recording || recording->Finish() || FailWith(NET_ERR_FILE_OPEN);
}
