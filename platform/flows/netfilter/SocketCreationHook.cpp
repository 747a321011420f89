#include "platform/flows/netfilter/SocketCreationHook.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/bpf.h>
#include <sched.h>
#include <sys/mount.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/base/Logger.hpp"
#include "platform/flows/netfilter/SocketOwnerCache.hpp"

#ifndef SO_COOKIE
#define SO_COOKIE 57
#endif
#ifndef SO_NETNS_COOKIE
#define SO_NETNS_COOKIE 71
#endif

namespace velmora {
namespace {

/// The map's value: the process and the time, as the programs store them.
struct Recorded {
    std::uint32_t tgid;
    std::uint32_t reserved;  // always 0 (the programs store the tgid as 64 bits)
    std::uint64_t bootNanoseconds;
};
static_assert(sizeof(Recorded) == 16);

/// Sockets are looked up within moments of their creation or connect; older entries go first.
constexpr std::uint32_t kMapEntries = 65536;

long bpfCall(int command, bpf_attr& attr) {
    return syscall(__NR_bpf, command, &attr, sizeof attr);
}

/// Copies the value stored under `key` in `map` into `value`; false when there is none.
bool lookUpElement(int map, const void* key, void* value) {
    bpf_attr attr{};
    attr.map_fd = static_cast<std::uint32_t>(map);
    attr.key = reinterpret_cast<std::uint64_t>(key);
    attr.value = reinterpret_cast<std::uint64_t>(value);
    return bpfCall(BPF_MAP_LOOKUP_ELEM, attr) == 0;
}

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The few instruction forms the programs need.
bpf_insn instruction(std::uint8_t code, std::uint8_t dst, std::uint8_t src, std::int16_t off,
                     std::int32_t imm) {
    bpf_insn insn{};
    insn.code = code;
    insn.dst_reg = dst & 0xf;
    insn.src_reg = src & 0xf;
    insn.off = off;
    insn.imm = imm;
    return insn;
}
bpf_insn movReg(int dst, int src) {
    return instruction(BPF_ALU64 | BPF_MOV | BPF_X, dst, src, 0, 0);
}
bpf_insn movImm(int dst, std::int32_t imm) {
    return instruction(BPF_ALU64 | BPF_MOV | BPF_K, dst, 0, 0, imm);
}
bpf_insn addImm(int dst, std::int32_t imm) {
    return instruction(BPF_ALU64 | BPF_ADD | BPF_K, dst, 0, 0, imm);
}
bpf_insn shiftRight(int dst, std::int32_t bits) {
    return instruction(BPF_ALU64 | BPF_RSH | BPF_K, dst, 0, 0, bits);
}
bpf_insn store64(int base, std::int16_t off, int src) {
    return instruction(BPF_STX | BPF_MEM | BPF_DW, base, src, off, 0);
}
bpf_insn call(std::int32_t helper) {
    return instruction(BPF_JMP | BPF_CALL, 0, 0, 0, helper);
}
bpf_insn exitProgram() {
    return instruction(BPF_JMP | BPF_EXIT, 0, 0, 0, 0);
}

/// map[cookie(ctx)] = {tgid, boot time}, unless the entry already names this process (a
/// socket sending datagram after datagram: no update, no lock; the older time is as good for
/// proving the process ran before it); then let the call through. The same text serves the
/// socket-create context (a socket) and the connect/sendmsg context (an address with its
/// socket): the cookie helper takes either.
std::vector<bpf_insn> recordingProgram(int mapFd) {
    constexpr int r0 = 0, r1 = 1, r2 = 2, r3 = 3, r4 = 4, r7 = 7, fp = 10;
    std::vector<bpf_insn> p;
    auto loadMap = [&] {  // r1 = the map (a 64-bit load taking two slots)
        p.push_back(instruction(BPF_LD | BPF_DW | BPF_IMM, r1, BPF_PSEUDO_MAP_FD, 0, mapFd));
        p.push_back(instruction(0, 0, 0, 0, 0));
    };
    p.push_back(call(BPF_FUNC_get_socket_cookie));  // r1 = ctx on entry
    p.push_back(store64(fp, -8, r0));               // key
    p.push_back(call(BPF_FUNC_get_current_pid_tgid));
    p.push_back(shiftRight(r0, 32));
    p.push_back(movReg(r7, r0));  // the tgid, kept across calls
    loadMap();
    p.push_back(movReg(r2, fp));
    p.push_back(addImm(r2, -8));
    p.push_back(call(BPF_FUNC_map_lookup_elem));
    const std::size_t ifMissing = p.size();
    p.push_back(instruction(BPF_JMP | BPF_JEQ | BPF_K, r0, 0, 0, 0));  // to the update
    p.push_back(instruction(BPF_LDX | BPF_MEM | BPF_W, r1, r0, 0, 0));  // recorded tgid
    const std::size_t ifSame = p.size();
    p.push_back(instruction(BPF_JMP | BPF_JEQ | BPF_X, r1, r7, 0, 0));  // to the end
    const std::size_t update = p.size();
    p.push_back(store64(fp, -24, r7));  // value.tgid (and the zero reserved half)
    p.push_back(call(BPF_FUNC_ktime_get_boot_ns));
    p.push_back(store64(fp, -16, r0));  // value.bootNanoseconds
    loadMap();
    p.push_back(movReg(r2, fp));
    p.push_back(addImm(r2, -8));
    p.push_back(movReg(r3, fp));
    p.push_back(addImm(r3, -24));
    p.push_back(movImm(r4, BPF_ANY));
    p.push_back(call(BPF_FUNC_map_update_elem));
    const std::size_t end = p.size();
    p.push_back(movImm(r0, 1));  // allow, whatever the update did
    p.push_back(exitProgram());
    p[ifMissing].off = static_cast<std::int16_t>(update - ifMissing - 1);
    p[ifSame].off = static_cast<std::int16_t>(end - ifSame - 1);
    return p;
}

/// The key of the connections map: the network namespace and the connection's two ends, as
/// the socket has them when its connect goes out (IPv4 also for a dual-stack socket talking to a
/// mapped address, as its packets are IPv4).
struct ConnectionKey {
    std::uint64_t netns;
    std::uint32_t local[4];
    std::uint32_t remote[4];
    std::uint32_t localPort;   // host byte order
    std::uint32_t remotePort;  // network byte order, in the high half (as sock_ops gives it)
    std::uint32_t family;      // AF_INET or AF_INET6
    std::uint32_t zero;
};
static_assert(sizeof(ConnectionKey) == 56);

/// The connections map's value: the socket and when its connect went out.
struct ConnectionValue {
    std::uint64_t cookie;
    std::uint64_t bootNanoseconds;
};
static_assert(sizeof(ConnectionValue) == 16);

/// Open connections are looked up within moments of their connect; the oldest go first when
/// the machine holds more (their first packets were seen long ago).
constexpr std::uint32_t kConnectionEntries = 65536;

/// Forward jumps to named places, resolved once the text is complete.
class Assembler {
  public:
    std::vector<bpf_insn> text;
    void emit(bpf_insn insn) { text.push_back(insn); }
    void jump(std::uint8_t code, int reg, int src, std::int32_t imm, int label) {
        pending_.push_back({text.size(), label});
        emit(instruction(code, reg, src, 0, imm));
    }
    int label() { return labels_++; }
    void place(int label) { places_[label] = text.size(); }
    std::vector<bpf_insn> done() {
        for (auto [at, label] : pending_)
            text[at].off = static_cast<std::int16_t>(places_.at(label) - at - 1);
        return std::move(text);
    }

  private:
    std::vector<std::pair<std::size_t, int>> pending_;
    std::map<int, std::size_t> places_;
    int labels_ = 0;
};

/// A sock_ops program: when a TCP connect goes out, connections[namespace, ends] = {cookie,
/// boot time}, and the socket asks to hear of its state changes; when it closes, its entry goes
/// (unless another socket has the ends by then). So the map names only sockets still open.
/// Every other operation passes untouched.
std::vector<bpf_insn> connectionProgram(int mapFd) {
    constexpr int r0 = 0, r1 = 1, r2 = 2, r3 = 3, r4 = 4, r6 = 6, r7 = 7, fp = 10;
    constexpr std::int16_t key = -56, value = -72;
    Assembler a;
    const int kRecord = a.label(), kAllow = a.label();
    auto field = [](std::size_t offset) { return static_cast<std::int16_t>(offset); };
    auto at = [](std::int16_t base, std::size_t offset) {
        return static_cast<std::int16_t>(base + static_cast<int>(offset));
    };
    auto load32 = [&](int dst, std::size_t offset) {
        a.emit(instruction(BPF_LDX | BPF_MEM | BPF_W, dst, r6, field(offset), 0));
    };
    auto store32 = [&](std::int16_t off, int src) {
        a.emit(instruction(BPF_STX | BPF_MEM | BPF_W, fp, src, off, 0));
    };
    auto loadMap = [&] {
        a.emit(instruction(BPF_LD | BPF_DW | BPF_IMM, r1, BPF_PSEUDO_MAP_FD, 0, mapFd));
        a.emit(instruction(0, 0, 0, 0, 0));
    };
    auto keyPointer = [&] {
        a.emit(movReg(r2, fp));
        a.emit(addImm(r2, key));
    };
    // The key of the socket in r6 (ctx); to kAllow for a family other than IPv4 and IPv6.
    auto buildKey = [&] {
        const int v4 = a.label(), v6 = a.label(), keyDone = a.label();
        for (std::int16_t off = key; off < 0; off += 8)
            a.emit(instruction(BPF_ST | BPF_MEM | BPF_DW, fp, 0, off, 0));
        a.emit(movReg(r1, r6));
        a.emit(call(BPF_FUNC_get_netns_cookie));
        a.emit(store64(fp, at(key, offsetof(ConnectionKey, netns)), r0));
        load32(r2, offsetof(bpf_sock_ops, local_port));
        store32(at(key, offsetof(ConnectionKey, localPort)), r2);
        load32(r2, offsetof(bpf_sock_ops, remote_port));
        store32(at(key, offsetof(ConnectionKey, remotePort)), r2);
        load32(r2, offsetof(bpf_sock_ops, family));
        a.jump(BPF_JMP | BPF_JEQ | BPF_K, r2, 0, AF_INET, v4);
        a.jump(BPF_JMP | BPF_JNE | BPF_K, r2, 0, AF_INET6, kAllow);
        // ::ffff:a.b.c.d: the socket talks IPv4.
        load32(r3, offsetof(bpf_sock_ops, remote_ip6[0]));
        a.jump(BPF_JMP | BPF_JNE | BPF_K, r3, 0, 0, v6);
        load32(r3, offsetof(bpf_sock_ops, remote_ip6[1]));
        a.jump(BPF_JMP | BPF_JNE | BPF_K, r3, 0, 0, v6);
        load32(r3, offsetof(bpf_sock_ops, remote_ip6[2]));
        a.emit(instruction(BPF_ALU | BPF_MOV | BPF_K, r4, 0, 0,
                           static_cast<std::int32_t>(htonl(0xffff))));  // zero-extended
        a.jump(BPF_JMP | BPF_JNE | BPF_X, r3, r4, 0, v6);
        a.place(v4);
        a.emit(movImm(r2, AF_INET));
        store32(at(key, offsetof(ConnectionKey, family)), r2);
        load32(r3, offsetof(bpf_sock_ops, local_ip4));
        store32(at(key, offsetof(ConnectionKey, local)), r3);
        load32(r3, offsetof(bpf_sock_ops, remote_ip4));
        store32(at(key, offsetof(ConnectionKey, remote)), r3);
        a.jump(BPF_JMP | BPF_JA, 0, 0, 0, keyDone);
        a.place(v6);
        a.emit(movImm(r2, AF_INET6));
        store32(at(key, offsetof(ConnectionKey, family)), r2);
        for (int i = 0; i < 4; ++i) {
            load32(r3, offsetof(bpf_sock_ops, local_ip6) + 4 * i);
            store32(at(key, offsetof(ConnectionKey, local) + 4 * i), r3);
            load32(r3, offsetof(bpf_sock_ops, remote_ip6) + 4 * i);
            store32(at(key, offsetof(ConnectionKey, remote) + 4 * i), r3);
        }
        a.place(keyDone);
    };

    a.emit(movReg(r6, r1));
    load32(r2, offsetof(bpf_sock_ops, op));
    a.jump(BPF_JMP | BPF_JEQ | BPF_K, r2, 0, BPF_SOCK_OPS_TCP_CONNECT_CB, kRecord);
    a.jump(BPF_JMP | BPF_JNE | BPF_K, r2, 0, BPF_SOCK_OPS_STATE_CB, kAllow);
    load32(r2, offsetof(bpf_sock_ops, args[1]));  // the new state
    a.jump(BPF_JMP | BPF_JNE | BPF_K, r2, 0, BPF_TCP_CLOSE, kAllow);
    buildKey();
    loadMap();
    keyPointer();
    a.emit(call(BPF_FUNC_map_lookup_elem));
    a.jump(BPF_JMP | BPF_JEQ | BPF_K, r0, 0, 0, kAllow);
    a.emit(instruction(BPF_LDX | BPF_MEM | BPF_DW, r7, r0, offsetof(ConnectionValue, cookie), 0));
    a.emit(movReg(r1, r6));
    a.emit(call(BPF_FUNC_get_socket_cookie));
    a.jump(BPF_JMP | BPF_JNE | BPF_X, r0, r7, 0, kAllow);  // the ends are another socket's now
    loadMap();
    keyPointer();
    a.emit(call(BPF_FUNC_map_delete_elem));
    a.jump(BPF_JMP | BPF_JA, 0, 0, 0, kAllow);

    a.place(kRecord);
    buildKey();
    a.emit(movReg(r1, r6));
    a.emit(call(BPF_FUNC_get_socket_cookie));
    a.emit(store64(fp, at(value, offsetof(ConnectionValue, cookie)), r0));
    a.emit(call(BPF_FUNC_ktime_get_boot_ns));
    a.emit(store64(fp, at(value, offsetof(ConnectionValue, bootNanoseconds)), r0));
    loadMap();
    keyPointer();
    a.emit(movReg(r3, fp));
    a.emit(addImm(r3, value));
    a.emit(movImm(r4, BPF_ANY));
    a.emit(call(BPF_FUNC_map_update_elem));
    a.emit(movReg(r1, r6));
    load32(r2, offsetof(bpf_sock_ops, bpf_sock_ops_cb_flags));
    a.emit(instruction(BPF_ALU64 | BPF_OR | BPF_K, r2, 0, 0, BPF_SOCK_OPS_STATE_CB_FLAG));
    a.emit(call(BPF_FUNC_sock_ops_cb_flags_set));

    a.place(kAllow);
    a.emit(movImm(r0, 1));
    a.emit(exitProgram());
    return a.done();
}

int createMap(std::uint32_t keySize, std::uint32_t valueSize, std::uint32_t entries,
              const char* name, std::string& whyNot) {
    bpf_attr attr{};
    attr.map_type = BPF_MAP_TYPE_LRU_HASH;
    attr.key_size = keySize;
    attr.value_size = valueSize;
    attr.max_entries = entries;
    std::strncpy(attr.map_name, name, sizeof attr.map_name - 1);
    int fd = static_cast<int>(bpfCall(BPF_MAP_CREATE, attr));
    if (fd < 0) whyNot = errnoText("creating the BPF map");
    return fd;
}

int loadProgram(bpf_prog_type type, bpf_attach_type attachType,
                const std::vector<bpf_insn>& program, const char* name, std::string& whyNot) {
    static const char kLicense[] = "GPL";
    std::vector<char> log(4096);
    bpf_attr attr{};
    attr.prog_type = type;
    attr.expected_attach_type = attachType;
    attr.insns = reinterpret_cast<std::uint64_t>(program.data());
    attr.insn_cnt = static_cast<std::uint32_t>(program.size());
    attr.license = reinterpret_cast<std::uint64_t>(kLicense);
    attr.log_buf = reinterpret_cast<std::uint64_t>(log.data());
    attr.log_size = static_cast<std::uint32_t>(log.size());
    attr.log_level = 1;
    std::strncpy(attr.prog_name, name, sizeof attr.prog_name - 1);
    int fd = static_cast<int>(bpfCall(BPF_PROG_LOAD, attr));
    if (fd < 0) {
        whyNot = errnoText("loading the BPF program");
        // The verifier's last complaint, when it gave one.
        std::string text(log.data(), strnlen(log.data(), log.size()));
        while (!text.empty() && text.back() == '\n') text.pop_back();
        if (auto line = text.rfind('\n'); line != std::string::npos) text = text.substr(line + 1);
        if (!text.empty()) whyNot += " (" + text + ")";
    }
    return fd;
}

int linkProgram(int programFd, int cgroupFd, bpf_attach_type attachType, std::string& whyNot) {
    bpf_attr attr{};
    attr.link_create.prog_fd = static_cast<std::uint32_t>(programFd);
    attr.link_create.target_fd = static_cast<std::uint32_t>(cgroupFd);
    attr.link_create.attach_type = attachType;
    int fd = static_cast<int>(bpfCall(BPF_LINK_CREATE, attr));
    if (fd < 0) whyNot = errnoText("linking the BPF program to the cgroup");
    return fd;
}

std::string unescapeMountField(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

/// A 64-bit socket option (a cookie); 0 when it can't be read.
std::uint64_t option64(int fd, int option) {
    std::uint64_t value = 0;
    socklen_t size = sizeof value;
    return getsockopt(fd, SOL_SOCKET, option, &value, &size) == 0 ? value : 0;
}

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

std::optional<std::string> cgroup2RootIn(const std::string& mountinfo) {
    std::istringstream lines(mountinfo);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) fields.push_back(word);
        // id parent major:minor root mount-point options [optional...] - type source options
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        if (fields.size() < 5 || dash + 1 >= fields.size()) continue;
        if (fields[dash + 1] == "cgroup2" && fields[3] == "/") return unescapeMountField(fields[4]);
    }
    return std::nullopt;
}

namespace {

std::string fileText(const char* path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

/// The cgroup v2 root, mounted by a child process in a mount namespace of its own (private, so
/// nothing shows elsewhere): for when this namespace has no cgroup2 mount (`ip netns exec`
/// gives its programs a /sys of their own without one). The mount goes with the child's
/// namespace; the descriptor stays good.
int openPrivateCgroup2(std::string& whyNot) {
    char dir[] = "/tmp/velmora-cgroup-XXXXXX";
    if (!mkdtemp(dir)) {
        whyNot = errnoText("making a mount point for cgroup2");
        return -1;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) {
        whyNot = errnoText("socketpair");
        rmdir(dir);
        return -1;
    }
    pid_t child = fork();
    if (child == 0) {
        int error = 0, fd = -1;
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("cgroup2", dir, "cgroup2", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0 ||
            (fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0)
            error = errno;
        char control[CMSG_SPACE(sizeof(int))] = {};
        iovec part{&error, sizeof error};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        if (fd >= 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
        }
        _exit(sendmsg(pair[1], &message, 0) < 0 ? 1 : 0);
    }
    close(pair[1]);
    int error = 0, fd = -1;
    if (child < 0) {
        error = errno;
    } else {
        char control[CMSG_SPACE(sizeof(int))] = {};
        iovec part{&error, sizeof error};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (recvmsg(pair[0], &message, MSG_CMSG_CLOEXEC) < 0) error = errno;
        if (cmsghdr* header = CMSG_FIRSTHDR(&message);
            header && header->cmsg_type == SCM_RIGHTS)
            std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
        waitpid(child, nullptr, 0);
    }
    close(pair[0]);
    rmdir(dir);
    if (fd < 0) {
        errno = error;
        whyNot = errnoText("mounting cgroup2 privately");
    }
    return fd;
}

/// The cgroup v2 root: where this mount namespace has it, else mounted privately.
int openCgroup2Root(std::string& whyNot) {
    if (auto root = cgroup2RootIn(fileText("/proc/self/mountinfo"))) {
        int fd = open(root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) whyNot = errnoText(("opening " + *root).c_str());
        return fd;
    }
    return openPrivateCgroup2(whyNot);
}

}  // namespace

std::unique_ptr<SocketCreationHook> SocketCreationHook::load(std::string& whyNot) {
    std::unique_ptr<SocketCreationHook> hook(new SocketCreationHook);
    if ((hook->map_ = createMap(sizeof(std::uint64_t), sizeof(Recorded), kMapEntries,
                                "sock_creators", whyNot)) < 0)
        return nullptr;

    struct Point {
        bpf_prog_type type;
        bpf_attach_type attach;
    };
    static constexpr Point kPoints[kPrograms] = {
        {BPF_PROG_TYPE_CGROUP_SOCK, BPF_CGROUP_INET_SOCK_CREATE},
        {BPF_PROG_TYPE_CGROUP_SOCK_ADDR, BPF_CGROUP_INET4_CONNECT},
        {BPF_PROG_TYPE_CGROUP_SOCK_ADDR, BPF_CGROUP_INET6_CONNECT},
        {BPF_PROG_TYPE_CGROUP_SOCK_ADDR, BPF_CGROUP_UDP4_SENDMSG},
        {BPF_PROG_TYPE_CGROUP_SOCK_ADDR, BPF_CGROUP_UDP6_SENDMSG},
    };
    for (int i = 0; i < kPrograms; ++i) {
        hook->programs_[i] = loadProgram(kPoints[i].type, kPoints[i].attach,
                                         recordingProgram(hook->map_), "sock_creator", whyNot);
        if (hook->programs_[i] < 0) return nullptr;
    }
    int cgroup = openCgroup2Root(whyNot);
    if (cgroup < 0) return nullptr;
    for (int i = 0; i < kPrograms && whyNot.empty(); ++i)
        hook->links_[i] = linkProgram(hook->programs_[i], cgroup, kPoints[i].attach, whyNot);
    if (whyNot.empty()) hook->loadConnects(cgroup);
    close(cgroup);
    if (!whyNot.empty()) return nullptr;

    // A socket of our own must show up as ours: this proves the programs run for this
    // process's cgroup and that the kernel's pids are the ones this process sees in /proc.
    int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::uint64_t cookie = 0;
    socklen_t size = sizeof cookie;
    bool cookieRead = probe >= 0 && getsockopt(probe, SOL_SOCKET, SO_COOKIE, &cookie, &size) == 0;
    if (probe >= 0) close(probe);
    if (!cookieRead) {
        whyNot = errnoText("reading a socket cookie");
        return nullptr;
    }
    auto seen = hook->creator(cookie);
    if (!seen) {
        whyNot = "the hook did not see a socket of this process";
        return nullptr;
    }
    if (seen->pid != getpid()) {
        whyNot = "this process runs in a pid namespace of its own";
        return nullptr;
    }
    // Start times in /proc count from the same boot clock (shifted in a time namespace).
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const auto bootNow = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ull +
                         static_cast<std::uint64_t>(now.tv_nsec);
    if (bootNow < seen->bootNanoseconds || bootNow - seen->bootNanoseconds > 1'000'000'000ull) {
        whyNot = "this process's boot clock is not the kernel's (a time namespace)";
        return nullptr;
    }
    if (hook->connectsProgram_ >= 0 && !hook->checkConnects(hook->connectsWhyNot_))
        hook->dropConnects();
    return hook;
}

void SocketCreationHook::loadConnects(int cgroupFd) {
    std::string& whyNot = connectsWhyNot_;
    if ((connects_ = createMap(sizeof(ConnectionKey), sizeof(ConnectionValue), kConnectionEntries,
                               "tcp_connects", whyNot)) < 0 ||
        (connectsProgram_ = loadProgram(BPF_PROG_TYPE_SOCK_OPS, BPF_CGROUP_SOCK_OPS,
                                        connectionProgram(connects_), "tcp_connects",
                                        whyNot)) < 0 ||
        (connectsLink_ = linkProgram(connectsProgram_, cgroupFd, BPF_CGROUP_SOCK_OPS, whyNot)) < 0)
        dropConnects();
}

void SocketCreationHook::dropConnects() {
    closeFd(connectsLink_);
    closeFd(connectsProgram_);
    closeFd(connects_);
}

bool SocketCreationHook::checkConnects(std::string& whyNot) const {
    // A connect of our own on loopback must be found by its ends, as this socket, and be gone
    // once the socket closes: so lookups here read what the program writes, and an entry
    // never outlives its socket.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in server{}, mine{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof server;
    bool ready = listener >= 0 && client >= 0 &&
                 bind(listener, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 &&
                 listen(listener, 1) == 0 &&
                 getsockname(listener, reinterpret_cast<sockaddr*>(&server), &length) == 0 &&
                 (connect(client, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 ||
                  errno == EINPROGRESS);
    length = sizeof mine;
    ready = ready && getsockname(client, reinterpret_cast<sockaddr*>(&mine), &length) == 0;
    const std::uint64_t cookie = ready ? option64(client, SO_COOKIE) : 0;
    const std::uint64_t netns = ready ? option64(client, SO_NETNS_COOKIE) : 0;
    ready = ready && cookie != 0 && netns != 0;
    if (!ready) whyNot = errnoText("a loopback connect to check the connects program");
    std::array<std::uint8_t, 16> local{}, remote{};
    std::memcpy(local.data(), &mine.sin_addr, 4);
    std::memcpy(remote.data(), &server.sin_addr, 4);
    const auto lookUp = [&] {
        return connectedSocket(netns, AF_INET, local, ntohs(mine.sin_port), remote,
                               ntohs(server.sin_port));
    };
    if (ready) {
        auto seen = lookUp();
        if (!seen || seen->cookie != cookie) {
            whyNot = "the connects program did not record a connect of this process";
            ready = false;
        }
    }
    if (client >= 0) {
        linger abort{1, 0};  // closed at once (a reset), not after a wait
        setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(client);
    }
    if (ready && lookUp()) {
        whyNot = "the connects program kept a closed socket's connect";
        ready = false;
    }
    if (listener >= 0) close(listener);
    return ready;
}

std::optional<ConnectedSocket> SocketCreationHook::connectedSocket(
    std::uint64_t netns, int family, const std::array<std::uint8_t, 16>& local,
    std::uint16_t localPort, const std::array<std::uint8_t, 16>& remote,
    std::uint16_t remotePort) const {
    if (connects_ < 0 || (family != AF_INET && family != AF_INET6)) return std::nullopt;
    ConnectionKey key{};
    key.netns = netns;
    const std::size_t size = family == AF_INET ? 4 : 16;
    std::memcpy(key.local, local.data(), size);
    std::memcpy(key.remote, remote.data(), size);
    key.localPort = localPort;
    key.remotePort = htonl(remotePort);
    key.family = static_cast<std::uint32_t>(family);
    ConnectionValue value{};
    if (!lookUpElement(connects_, &key, &value) || value.cookie == 0) return std::nullopt;
    return ConnectedSocket{value.cookie, value.bootNanoseconds};
}

SocketCreationHook::~SocketCreationHook() {
    dropConnects();
    for (int& link : links_) closeFd(link);  // detaches
    for (int& program : programs_) closeFd(program);
    closeFd(map_);
}

std::optional<SocketCreator> SocketCreationHook::creator(std::uint64_t cookie) const {
    Recorded value{};
    if (!lookUpElement(map_, &cookie, &value) || value.tgid == 0) return std::nullopt;
    return SocketCreator{static_cast<int>(value.tgid), value.bootNanoseconds};
}

std::shared_ptr<SocketCreationHook> SocketCreationHook::acquireShared() {
    static std::mutex mutex;
    static std::weak_ptr<SocketCreationHook> current;
    static bool told = false;
    std::lock_guard lock(mutex);
    if (auto hook = current.lock()) return hook;
    std::string whyNot;
    std::shared_ptr<SocketCreationHook> hook = load(whyNot);
    if (!hook) {
        if (!told)
            extensionLogger().info("socket owners come from /proc only: %{public}s",
                                   whyNot.c_str());
        told = true;
        return nullptr;
    }
    if (!told && hook->connectsWhyNot().empty())
        extensionLogger().info("socket owners come from a socket creation hook, TCP connects too");
    else if (!told)
        extensionLogger().info(
            "socket owners come from a socket creation hook; connecting TCP sockets from "
            "sock_diag: %{public}s",
            hook->connectsWhyNot().c_str());
    told = true;
    current = hook;
    SocketOwnerCache::shared().setCreators(hook);
    return hook;
}

}  // namespace velmora
