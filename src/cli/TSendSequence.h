#pragma once

// Sequence numbers of `ledctl send` from one run to the next.
//
// A board remembers the sequence numbers of the requests it took from an address for 10 s and
// takes a request with a number it remembers as a repeat: it acknowledges it again but does not
// carry it out. A script that sends two commands in a row would see both acknowledged and only
// the first done if every run started at 01. So each run continues where the previous one
// stopped; the last number is kept in the user's cache folder ("ledctl/sequence" under
// $XDG_CACHE_HOME or ~/.cache). The file stays locked while a run builds its frames, so runs in
// parallel get different numbers. Without a usable file the count starts at 01, as offline
// `ledctl display` does.
//
// Used on the main thread of ledctl only.
class TSendSequence final
{
public:
    TSendSequence();
    ~TSendSequence();
    TSendSequence(const TSendSequence &) = delete;
    TSendSequence &operator=(const TSendSequence &) = delete;

    // The sequence number for the next frame: one after the last stored (after FF comes 00).
    int Next() const { return (m_last + 1) & 0xFF; }
    // Records the sequence number of the last frame this run built.
    void Store(int last);

private:
    int m_fd = -1;
    int m_last = 0;
};
