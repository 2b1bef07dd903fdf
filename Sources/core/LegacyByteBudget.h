#pragma once

#include <QtGlobal>
#include <algorithm>

// The bytes one legacy load may produce beyond the file itself: inflated
// values and the contents of referenced files. Each value has its own limit,
// but a small crafted file could still announce many large compressed values
// or name the same large file again and again; past the budget, values stay
// as stored and references are skipped.
class LegacyByteBudget
{
public:
    static constexpr qint64 minimum = qint64(256) * 1024 * 1024;
    static constexpr qint64 fileSizeFactor = 4;

    explicit LegacyByteBudget(qint64 bytes) : m_remaining(std::max<qint64>(bytes, 0)) {}

    // max(256 MiB, 4 × the size of the file being read)
    static LegacyByteBudget forFileSize(qint64 fileSize)
    {
        const qint64 size = std::clamp<qint64>(fileSize, 0, qint64(1) << 56);
        return LegacyByteBudget(std::max(minimum, size * fileSizeFactor));
    }

    qint64 remaining() const { return m_remaining; }

    // Takes `bytes` when that many are left; otherwise takes nothing.
    bool take(qint64 bytes)
    {
        if (bytes < 0 || bytes > m_remaining)
            return false;
        m_remaining -= bytes;
        return true;
    }
    // Returns bytes taken for a value that was not produced after all.
    void giveBack(qint64 bytes) { m_remaining += std::max<qint64>(bytes, 0); }

private:
    qint64 m_remaining;
};
