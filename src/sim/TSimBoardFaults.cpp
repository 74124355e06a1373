#include "sim/TSimBoard.h"

// How a board's faults act on its traffic: loss on arrival, a spoilt checksum, delay and
// duplication on the way out.

bool TSimBoard::Chance(double share)
{
    if (share <= 0)
        return false;
    if (share >= 1)
        return true;
    return std::uniform_real_distribution<double>(0, 1)(m_random) < share;
}

std::string TSimBoard::LostOnArrival(bool asksForAck)
{
    if (Chance(m_faults.dropShare))
        return "dropped";
    if (asksForAck && m_faults.dropNext > 0) {
        --m_faults.dropNext;
        return "dropped (dropnext)";
    }
    if (asksForAck && m_faults.dropAt > 0 && --m_faults.dropAt == 0) {
        m_faults.dropNext += m_faults.dropAtCount - 1; // the rest of the run
        return "dropped (dropat)";
    }
    return {};
}

void TSimBoard::Emit(std::vector<uint8_t> bytes, const TSimPeer &to, TOutcome *out)
{
    if (bytes.size() >= 10 && Chance(m_faults.corruptShare))
        bytes[bytes.size() - 2] ^= 0xFF; // low checksum byte
    Release(std::move(bytes), to, out);
}

void TSimBoard::Release(std::vector<uint8_t> bytes, const TSimPeer &to, TOutcome *out)
{
    ++m_count.sent;
    if (m_faults.duplicate)
        out->sends.push_back({bytes, to, m_faults.delayMs});
    out->sends.push_back({std::move(bytes), to, m_faults.delayMs});
}
