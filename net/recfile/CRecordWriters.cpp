#include "recfile/CRecordWriters.h"

#include <chrono>
#include <filesystem>
#include <system_error>

std::shared_ptr<CRecordWriters> CRecordWriters::Get() {
    static const std::shared_ptr<CRecordWriters> registry = std::make_shared<CRecordWriters>();
    return registry;
}

std::string CRecordWriters::Key(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

std::string CRecordWriters::Claim(const std::string& path, int waitMs) {
    std::string key = Key(path);
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !m_files.contains(key); })) return {};
    m_files.insert(key);
    return key;
}

void CRecordWriters::Release(const std::string& claimed) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_files.erase(claimed);
    }
    m_changed.notify_all();
}

void CRecordWriters::WriterStarted() {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_writers;
}

void CRecordWriters::WriterEnded() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        --m_writers;
    }
    m_changed.notify_all();
}

size_t CRecordWriters::Writers() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_writers;
}

std::vector<std::string> CRecordWriters::WaitForWriters(int ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_writers == 0; })) return {};
    return {m_files.begin(), m_files.end()};
}
