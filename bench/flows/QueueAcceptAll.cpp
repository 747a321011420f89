// A reference for bench/flows.sh: the least a netfilter queue reader can do. It binds one
// queue and accepts every packet at once, with nothing looked up or decided, so a connection
// through it costs what the kernel's queue round trip alone costs on this machine.
//
//   QueueAcceptAll QUEUE_NUMBER        runs until killed
#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/netfilter.h>
#include <linux/netfilter/nfnetlink_queue.h>
#include <libnetfilter_queue/libnetfilter_queue.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Binds one netfilter queue over a netlink socket and answers packet messages with an accept
// verdict. main opens the socket, then sends two acknowledged requests through configure: the bind
// first, then the copy settings, which the kernel takes only for a bound queue. After that it
// loops, passing received datagrams to acceptPacket. The socket and queue number are globals that
// main sets before either function uses them.
mnl_socket* queue = nullptr;
std::uint16_t queueNumber = 0;

int acceptPacket(const nlmsghdr* message, void*) {
    nlattr* attributes[NFQA_MAX + 1] = {};
    // MNL_CB_OK lets mnl_cb_run go on to the next message in the same datagram.
    if (nfq_nlmsg_parse(message, attributes) < 0 || !attributes[NFQA_PACKET_HDR])
        return MNL_CB_OK;
    auto* header =
        static_cast<nfqnl_msg_packet_hdr*>(mnl_attr_get_payload(attributes[NFQA_PACKET_HDR]));
    alignas(nlmsghdr) char buffer[128];
    nlmsghdr* verdict = nfq_nlmsg_put(buffer, NFQNL_MSG_VERDICT, queueNumber);
    // The id arrives in network byte order and nfq_nlmsg_verdict_put converts it back itself, so
    // it is passed in host order.
    nfq_nlmsg_verdict_put(verdict, static_cast<int>(ntohl(header->packet_id)), NF_ACCEPT);
    mnl_socket_sendto(queue, verdict, verdict->nlmsg_len);
    return MNL_CB_OK;
}

// The request must carry NLM_F_ACK: the kernel then answers on success too, and without that the
// receive would wait. An error answer makes mnl_cb_run return -1 with errno set for the caller's
// perror.
bool configure(nlmsghdr* message) {
    if (mnl_socket_sendto(queue, message, message->nlmsg_len) < 0) return false;
    std::vector<char> answer(MNL_SOCKET_BUFFER_SIZE);
    ssize_t n = mnl_socket_recvfrom(queue, answer.data(), answer.size());
    return n > 0 && mnl_cb_run(answer.data(), n, 0, mnl_socket_get_portid(queue), nullptr,
                               nullptr) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: QueueAcceptAll QUEUE_NUMBER\n");
        return 64;
    }
    queueNumber = static_cast<std::uint16_t>(std::atoi(argv[1]));
    queue = mnl_socket_open(NETLINK_NETFILTER);
    if (!queue || mnl_socket_bind(queue, 0, MNL_SOCKET_AUTOPID) < 0) {
        std::perror("netfilter queue socket");
        return 1;
    }
    std::vector<char> buffer(0xffff + MNL_SOCKET_BUFFER_SIZE / 2);
    nlmsghdr* message = nfq_nlmsg_put(buffer.data(), NFQNL_MSG_CONFIG, queueNumber);
    message->nlmsg_flags |= NLM_F_ACK;
    nfq_nlmsg_cfg_put_cmd(message, AF_INET, NFQNL_CFG_CMD_BIND);
    if (!configure(message)) {
        std::perror("binding the queue");
        return 1;
    }
    message = nfq_nlmsg_put(buffer.data(), NFQNL_MSG_CONFIG, queueNumber);
    message->nlmsg_flags |= NLM_F_ACK;
    // 128 caps the packet bytes copied per message; acceptPacket reads only the header attribute.
    nfq_nlmsg_cfg_put_params(message, NFQNL_COPY_PACKET, 128);
    if (!configure(message)) {
        std::perror("configuring the queue");
        return 1;
    }
    int one = 1;
    // Asks the kernel not to report overruns as ENOBUFS; the loop below also continues after that
    // error.
    mnl_socket_setsockopt(queue, NETLINK_NO_ENOBUFS, &one, sizeof one);
    const unsigned portid = mnl_socket_get_portid(queue);
    while (true) {
        ssize_t n = mnl_socket_recvfrom(queue, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR || errno == ENOBUFS) continue;
            std::perror("receiving");
            return 1;
        }
        mnl_cb_run(buffer.data(), n, 0, portid, acceptPacket, nullptr);
    }
}
