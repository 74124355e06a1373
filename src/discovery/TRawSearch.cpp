#include "discovery/TRawSearch.h"

#include "infra/WriteLog.h"
#include "protocol/TDeviceAddress.h"

#include <pcap/pcap.h>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

constexpr std::size_t MinReplyBytes = 18; // Ethernet header + the IPv4 address
const char *const CaptureFilter = "ether proto 0xfff1";

QString MacHex(const std::uint8_t *mac, int from, int count)
{
    QString text;
    for (int i = from; i < from + count; ++i)
        text += QStringLiteral("%1").arg(mac[i], 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

struct TCapture
{
    pcap_t *handle = nullptr;
    std::string adapter;
};

} // namespace

struct TRawSearch::TState
{
    std::vector<TCapture> captures;
    std::vector<TMac> ownMacs;
    int stopFd = -1;
    std::jthread thread;
};

TRawSearch::TRawSearch(QObject *parent) : QObject(parent), m_state(std::make_unique<TState>()) {}

TRawSearch::~TRawSearch()
{
    Close();
}

std::vector<TRawSearch::TAdapter> TRawSearch::Adapters()
{
    std::vector<TAdapter> adapters;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return adapters;
    for (const ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET)
            continue;
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(a->ifa_addr);
        if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6)
            continue;
        TAdapter adapter;
        adapter.name = a->ifa_name;
        std::memcpy(adapter.mac.data(), link->sll_addr, 6);
        adapters.push_back(adapter);
    }
    freeifaddrs(list);
    return adapters;
}

std::vector<TRawSearch::TMac> TRawSearch::OwnMacs()
{
    std::vector<TMac> macs;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return macs;
    for (const ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(a->ifa_addr);
        if (link->sll_halen != 6)
            continue;
        TMac mac;
        std::memcpy(mac.data(), link->sll_addr, 6);
        macs.push_back(mac);
    }
    freeifaddrs(list);
    return macs;
}

QString TRawSearch::SearchFrameText(const TMac &mac)
{
    return QStringLiteral("FFFFFFFFFFFF") + MacHex(mac.data(), 0, 6) + QStringLiteral("FFF0");
}

std::optional<TRawSearch::TReply> TRawSearch::ParseReply(std::span<const std::uint8_t> frame,
                                                         const std::vector<TMac> &ownMacs)
{
    if (frame.size() < MinReplyBytes)
        return std::nullopt;
    if (frame[12] != 0xFF || (frame[13] != 0xF1 && frame[13] != 0xF0))
        return std::nullopt;
    const std::uint8_t *source = frame.data() + 6;
    for (const TMac &own : ownMacs) {
        if (std::equal(own.begin(), own.end(), source))
            return std::nullopt;
    }
    TReply reply;
    reply.ipAddress = QStringLiteral("%1.%2.%3.%4")
                          .arg(frame[14])
                          .arg(frame[15])
                          .arg(frame[16])
                          .arg(frame[17]);
    reply.macText = MacHex(source, 0, 3) + QLatin1Char('-') + MacHex(source, 3, 3);
    if (!TDeviceAddress::IsUnicast(frame[14], frame[15], frame[16], frame[17])) {
        WriteLog(QStringLiteral("TRawSearch: not a device address, answer dropped: ") +
                 reply.ipAddress + QStringLiteral(" from ") + reply.macText);
        return std::nullopt;
    }
    return reply;
}

bool TRawSearch::IsOpen() const
{
    return !m_state->captures.empty();
}

int TRawSearch::Start(const std::vector<std::string> &only)
{
    Close();
    m_state->ownMacs = OwnMacs();
    bool denied = false;
    QString deniedError;
    int sent = 0;
    for (const TAdapter &adapter : Adapters()) {
        if (!only.empty() && std::find(only.begin(), only.end(), adapter.name) == only.end())
            continue;
        char error[PCAP_ERRBUF_SIZE] = {};
        pcap_t *handle = pcap_create(adapter.name.c_str(), error);
        int status = handle ? 0 : PCAP_ERROR;
        if (handle) {
            pcap_set_snaplen(handle, 65535);
            pcap_set_promisc(handle, 1);
            pcap_set_timeout(handle, 1);
            pcap_set_immediate_mode(handle, 1);
            status = pcap_activate(handle);
        }
        QString failure;
        if (status < 0) {
            failure = QString::fromLocal8Bit(handle ? pcap_geterr(handle) : error);
            if (failure.isEmpty())
                failure = QString::fromLatin1(pcap_statustostr(status));
            if (status == PCAP_ERROR_PERM_DENIED) {
                denied = true;
                deniedError = failure;
            }
        } else {
            bpf_u_int32 net = 0;
            bpf_u_int32 mask = PCAP_NETMASK_UNKNOWN;
            if (pcap_lookupnet(adapter.name.c_str(), &net, &mask, error) != 0)
                mask = PCAP_NETMASK_UNKNOWN;
            bpf_program program{};
            if (pcap_compile(handle, &program, CaptureFilter, 1, mask) != 0 ||
                pcap_setfilter(handle, &program) != 0 || pcap_setnonblock(handle, 1, error) != 0)
                failure = QString::fromLocal8Bit(pcap_geterr(handle));
            pcap_freecode(&program);
        }
        if (!failure.isEmpty()) {
            WriteLog(QStringLiteral("SendPacket Error:") + failure);
            if (handle)
                pcap_close(handle);
            continue;
        }
        m_state->captures.push_back({handle, adapter.name});

        std::uint8_t frame[14];
        std::memset(frame, 0xFF, 6);
        std::memcpy(frame + 6, adapter.mac.data(), 6);
        frame[12] = 0xFF;
        frame[13] = 0xF0;
        const QString text = SearchFrameText(adapter.mac);
        if (pcap_sendpacket(handle, frame, sizeof frame) == 0) {
            WriteLog(QStringLiteral("Packet is successfully sent: ") + text);
            ++sent;
        } else {
            WriteLog(QStringLiteral("Fail to send packet: ") + text);
        }
    }
    if (denied)
        emit CaptureDenied(deniedError);
    if (m_state->captures.empty())
        return sent;

    m_state->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::vector<pollfd> fds;
    std::vector<pcap_t *> handles;
    for (const TCapture &c : m_state->captures) {
        fds.push_back({pcap_get_selectable_fd(c.handle), POLLIN, 0});
        handles.push_back(c.handle);
    }
    fds.push_back({m_state->stopFd, POLLIN, 0});
    const std::vector<TMac> ownMacs = m_state->ownMacs;
    m_state->thread = std::jthread([this, fds, handles, ownMacs]() mutable {
        struct TContext
        {
            TRawSearch *self;
            const std::vector<TMac> *own;
        } context{this, &ownMacs};
        auto handler = [](u_char *user, const pcap_pkthdr *header, const u_char *bytes) {
            const auto *ctx = reinterpret_cast<const TContext *>(user);
            const auto reply = ParseReply(std::span(bytes, header->caplen), *ctx->own);
            if (reply)
                emit ctx->self->CameraFound(reply->ipAddress, reply->macText);
        };
        for (;;) {
            for (pollfd &p : fds)
                p.revents = 0;
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                WriteLog(QStringLiteral("TRawSearch capture exception: ") +
                         QString::fromLocal8Bit(std::strerror(errno)));
                return;
            }
            if (fds.back().revents)
                return;
            for (std::size_t i = 0; i < handles.size(); ++i) {
                if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                    fds[i].fd = -1; // the adapter went away; the others go on
                    continue;
                }
                if (fds[i].revents & POLLIN)
                    pcap_dispatch(handles[i], -1, handler, reinterpret_cast<u_char *>(&context));
            }
        }
    });
    return sent;
}

void TRawSearch::Close()
{
    if (m_state->thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_state->stopFd, &one, sizeof one);
        m_state->thread.join();
    }
    if (m_state->stopFd >= 0) {
        ::close(m_state->stopFd);
        m_state->stopFd = -1;
    }
    for (TCapture &c : m_state->captures)
        pcap_close(c.handle);
    m_state->captures.clear();
}
