// Arbitrary bytes as a record file given to local playback: the index walk
// and then the frame-by-frame read that playing does, passing over damage
// as the player does. The first byte picks the reader's block size (64
// bytes to 8 KiB), so that the walks cross block edges often. An indexed
// file holds a frame; every key frame listed must be a whole key frame, the
// walk must fit in the file, every frame read must be whole, and the read
// walk (which passes over a length running past the end as over damage)
// must end.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recfile/CRecFileReader.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

int MemoryFile(const uint8_t* data, size_t size) {
    const int fd = memfd_create("recfile", MFD_CLOEXEC);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int fd = MemoryFile(data + 1, size - 1);
    if (fd < 0) return 0;
    CRecFileReader reader(size_t{64} << (data[0] & 0x7));
    reader.Attach(fd);
    const uint64_t length = reader.Length();
    RecFileIndex index;
    if (!reader.Index(&index)) return 0;
    Check(index.qwFirstFrame < length);
    Check(index.dwFrameCount > 0);
    Check(static_cast<uint64_t>(index.dwFrameCount) * QVMX_FRAMEHEAD_SIZE <= length);
    std::vector<uint8_t> frame;
    uint64_t last = 0;
    for (size_t i = 0; i < index.keyFrames.size(); ++i) {
        const uint64_t at = index.keyFrames[i];
        Check(i == 0 || at > last);
        Check(at + QVMX_FRAMEHEAD_SIZE <= length);
        last = at;
        Check(reader.ReadFrame(at, &frame) == CRecFileReader::ReadResult::Ok);
        Check(frame[3] == QVMX_FRAME_I);
    }
    // The read walk of playing: every step moves forward.
    uint64_t at = index.qwFirstFrame;
    for (;;) {
        const auto result = reader.ReadFrame(at, &frame);
        if (result == CRecFileReader::ReadResult::End && at + QVMX_FRAMEHEAD_SIZE > length) break;
        if (result == CRecFileReader::ReadResult::Ok) {
            Check(frame.size() >= QVMX_FRAMEHEAD_SIZE && at + frame.size() <= length);
            at += frame.size();
            continue;
        }
        const auto next = reader.NextFrameStart(at + 1);
        if (!next) break;
        Check(*next > at && *next + QVMX_FRAMEHEAD_SIZE <= length);
        at = *next;
    }
    return 0;
}
