// The floor under Wine, for scripts/bench: the least a Win32 program can do
// for the same files. One kept-alive connection, a HEAD and a GET per file,
// the body received in 1 MiB reads and written with WriteFile into
// "<name>.tmp", the same size check and the same delete-and-move at the end
// as the updater; no window, no time-outs, no error recovery.
//
//   bench_floor <host> <port> <list> <folder>
//
// <list> holds one "path name" per line. Exits 1 at the first failure.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kBuffer = 1024 * 1024;

// A socket with its receive buffer. The bytes received but not yet used are those from begin up to
// end; Exchange and the body loop in Run both consume them by advancing begin, so what one leaves
// over the other finds.
struct Connection {
    SOCKET socket = INVALID_SOCKET;
    std::vector<char> buffer = std::vector<char>(kBuffer);
    std::size_t begin = 0, end = 0;

    // Receives once and appends after end. False covers a closed connection, a socket error and a
    // buffer with no room left.
    bool Fill() {
        // Space is reclaimed only when everything has been consumed; unread bytes are never
        // shifted down, so positions taken relative to begin stay valid across a call.
        if (begin == end) begin = end = 0;
        if (end == buffer.size()) return false;
        const int got = recv(socket, buffer.data() + end, static_cast<int>(buffer.size() - end), 0);
        if (got <= 0) return false;
        end += static_cast<std::size_t>(got);
        return true;
    }

    // Sends a request and reads its reply head; the Content-Length, or -1.
    long long Exchange(const std::string& request) {
        if (send(socket, request.data(), static_cast<int>(request.size()), 0) !=
            static_cast<int>(request.size()))
            return -1;
        for (;;) {
            // Taken afresh on each round, since Fill may have moved begin and end. The search
            // restarts at begin, so a blank line split between two reads is still found.
            const char* data = buffer.data() + begin;
            const std::string_view view(data, end - begin);
            const std::size_t headEnd = view.find("\r\n\r\n");
            if (headEnd != std::string_view::npos) {
                std::string head(view.substr(0, headEnd));
                for (char& c : head) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
                // Steps past the head and its blank line only. Body bytes that arrived in the same
                // read stay in the buffer for the caller.
                begin += headEnd + 4;
                const std::size_t at = head.find("\r\ncontent-length:");
                // The status code starts at index 9, after the nine characters of `http/1.1 `. A
                // reply without a Content-Length is refused, because that length is the only thing
                // that tells where the body ends.
                if (head.compare(9, 3, "200") != 0 || at == std::string::npos) return -1;
                // 17 is the length of the search text, line break included; atoll skips the blank
                // before the digits and stops at the line's end.
                return std::atoll(head.c_str() + at + 17);
            }
            if (!Fill()) return -1;
        }
    }
};

bool Fail(const char* what) {
    // Returns false so that a caller can report and leave Run in one statement.
    std::fprintf(stderr, "bench_floor: %s (error %lu)\n", what, GetLastError());
    return false;
}

bool Run(const char* host, const char* port, const char* listPath, const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;  // path, destination
    std::ifstream list(listPath);
    for (std::string path, name; list >> path >> name;) files.emplace_back(path, folder + "\\" + name);

    WSADATA data;
    // Winsock has to be started before the name lookup and every socket call below.
    WSAStartup(MAKEWORD(2, 2), &data);
    addrinfo hints{}, *address = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host, port, &hints, &address) != 0) return Fail("lookup");
    Connection connection;
    connection.socket = socket(address->ai_family, SOCK_STREAM, IPPROTO_TCP);
    const BOOL one = TRUE;
    // Turns off Nagle's algorithm, so a small request is not held back to be merged with later
    // data.
    setsockopt(connection.socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
               sizeof one);
    if (connect(connection.socket, address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0)
        return Fail("connect");
    freeaddrinfo(address);

    // Begins with the blank that follows the path in the request line. HTTP/1.1 keeps the
    // connection open by default, so no header asks for it.
    const std::string headers = std::string(" HTTP/1.1\r\nHost: ") + host + ":" + port + "\r\n\r\n";
    for (const auto& [path, destination] : files) {
        // A length of 0 fails here already, so an empty file ends the run before its side file is
        // created.
        if (connection.Exchange("HEAD " + path + headers) <= 0) return Fail("HEAD");
        const std::string side = destination + ".tmp";
        // Share mode 0 keeps every other open out while the body is written, and CREATE_ALWAYS
        // empties a side file left by an earlier run.
        HANDLE file = CreateFileA(side.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return Fail("create");
        long long left = connection.Exchange("GET " + path + headers);
        if (left < 0) return Fail("GET");
        const long long length = left;
        while (left > 0) {
            if (connection.begin == connection.end && !connection.Fill()) return Fail("body");
            // Never takes more than this body's share: with 300 bytes left and 500 buffered, 300
            // are written and 200 stay for the next reply.
            const std::size_t take = static_cast<std::size_t>(
                std::min<long long>(left, static_cast<long long>(connection.end - connection.begin)));
            DWORD written = 0;
            if (!WriteFile(file, connection.buffer.data() + connection.begin,
                           static_cast<DWORD>(take), &written, nullptr))
                return Fail("write");
            connection.begin += take;
            left -= static_cast<long long>(take);
        }
        // Must come before the size check, whose second open would fail against share mode 0.
        CloseHandle(file);
        // The size check, as the updater makes it.
        if (GetFileAttributesA(side.c_str()) == INVALID_FILE_ATTRIBUTES) return Fail("attributes");
        HANDLE check = CreateFileA(side.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (check == INVALID_HANDLE_VALUE) return Fail("open for the size");
        const DWORD size = GetFileSize(check, nullptr);
        CloseHandle(check);
        if (size != static_cast<DWORD>(length)) return Fail("size check");
    }
    closesocket(connection.socket);
    // Reached only when every download has passed its check, so an earlier failure leaves all the
    // old files in place.
    for (const auto& [path, destination] : files) {
        // MoveFileA does not replace an existing file, so the old one has to go first.
        if (GetFileAttributesA(destination.c_str()) != INVALID_FILE_ATTRIBUTES)
            DeleteFileA(destination.c_str());
        if (!MoveFileA((destination + ".tmp").c_str(), destination.c_str())) return Fail("move");
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Wrong usage exits with 2, which a script can tell from the 1 of a failed run.
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_floor <host> <port> <list> <folder>\n");
        return 2;
    }
    return Run(argv[1], argv[2], argv[3], argv[4]) ? 0 : 1;
}
