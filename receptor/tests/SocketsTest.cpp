/*
 * Tests the two socket classes behind the command port over real loopback connections, and the
 * line buffer and peer check they rest on without any network. A server is opened on port 0, so
 * the system picks a free port and the client side asks the server which one it got. The server
 * hands an accepted connection to the test's handler, which runs beside the test body; results
 * come back through atomics, a promise or a locked container. Many checks measure elapsed time, so
 * their bounds leave slack for a busy machine. The connect and send limits are static members, so
 * a test that changes them must put them back.
 */
#include "receptor/commands/NClientSocket.h"
#include "receptor/commands/NServerSocket.h"
#include "receptor/commands/detail/LineBuffer.h"
#include "testsupport/DroppingPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono;
using receptor_core::detail::LineBuffer;

namespace {

// A plain client socket to the loopback port.
int Connect(unsigned short port) {
  // The connection completes once the system has queued it, which may be before the server accepts
  // it. A failed connect is recorded, but the descriptor is still returned, because ASSERT cannot
  // be used in a function that returns a value.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  return s;
}

// A failing ASSERT leaves this helper only; the calling test goes on.
void Send(int s, const std::string &bytes) {
  ASSERT_EQ(::send(s, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
}

// A server whose handler runs the test's body on the accepted connection.
struct Served {
  // Serves one connection per object: `done` is fulfilled after the body returns, and a promise
  // can be fulfilled just once. Waiting on `done` therefore also guarantees that the body's
  // expectations have run.
  explicit Served(std::function<void(NClientSocket &)> body, const std::string &peers = "127.0.0.1,::1")
      : server(
            0,
            [this, body](std::shared_ptr<NClientSocket> c) {
              body(*c);
              done.set_value();
            },
            peers, [this](const std::string &a) { refused = a; }) {}
  NServerSocket server;
  std::promise<void> done;
  std::string refused;
};

} // namespace

// Only CR LF together ends a line. In the fourth case "A" comes out after the second chunk and
// "B\r" stays behind; the last chunk makes that "B\r\r\n", so the line is "B\r". In the fifth, the
// lone LF after X stays part of the line.
TEST(LineBuffer, LinesAreTakenWholeAndEmptyOnesDropped) {
  const struct {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    size_t left;
  } cases[] = {
      {{"STOP\r\nEOT\r\n"}, {"STOP", "EOT"}, 0},
      {{"\r\nPING\r\n"}, {"PING"}, 0},
      {{"EOT"}, {}, 3},
      {{"A\r", "\nB\r", "\r\n"}, {"A", "B\r"}, 0},
      {{"\r\n\r\n", "X\n\r", "\n"}, {"X\n"}, 0},
      {{"ONE\r\nTWO"}, {"ONE"}, 3},
  };
  for (const auto &c : cases) {
    LineBuffer b;
    std::vector<std::string> got;
    std::string line;
    for (const std::string &chunk : c.chunks) {
      b.Append(chunk.data(), chunk.size());
      // Lines are drained after every chunk, so a line end split over two chunks is met with its
      // first half already examined.
      while (b.TakeLine(line))
        got.push_back(line);
    }
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(b.Size(), c.left);
  }
}

// The bound of 4 counts the text without its CR LF, and leading empty lines do not count. Five
// bytes without a line end are still undecided, but at six ("ABCDEF") even a CR LF arriving next
// would come too late. A refused line stays in the buffer, hence 7 bytes left for "ABCDE\r\n".
TEST(LineBuffer, ALineBeyondTheBoundIsRefusedWhole) {
  using Take = LineBuffer::Take;
  const struct {
    std::string bytes;
    Take take;
    size_t left;
  } cases[] = {
      {"ABCD\r\n", Take::Line, 0},     {"\r\n\r\nABCD\r\n", Take::Line, 0},
      {"ABCDE\r\n", Take::TooLong, 7}, {"ABCDE", Take::None, 5}, // its line end may still come in time
      {"ABCD\r", Take::None, 5},                                 // the LF may follow
      {"ABCDEF", Take::TooLong, 6},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bytes);
    LineBuffer b;
    b.Append(c.bytes.data(), c.bytes.size());
    std::string line;
    EXPECT_EQ(b.TakeLine(line, 4), c.take);
    EXPECT_EQ(b.Size(), c.left);
  }
}

// Entries are compared as addresses, not as text: "0:0::1" matches "::1", and an IPv4 address
// mapped into IPv6 matches its plain form. Blanks around a list entry are ignored, but not in the
// peer's address. Host names match nothing, and an empty list admits nobody.
TEST(LineBuffer, ControlPeers) {
  using receptor_core::detail::PeerAllowed;
  EXPECT_TRUE(PeerAllowed("127.0.0.1,::1", "127.0.0.1"));
  EXPECT_TRUE(PeerAllowed("127.0.0.1,::1", "::1"));
  EXPECT_TRUE(PeerAllowed("127.0.0.1,::1", "::ffff:127.0.0.1"));
  EXPECT_TRUE(PeerAllowed(" 10.1.2.3 , 0:0::1", "::1"));
  EXPECT_FALSE(PeerAllowed("127.0.0.1,::1", "10.1.2.3"));
  EXPECT_FALSE(PeerAllowed("", "127.0.0.1"));
  EXPECT_FALSE(PeerAllowed("localhost", "127.0.0.1"));
  EXPECT_FALSE(PeerAllowed("127.0.0.1", "127.0.0.1 "));
}

TEST(NClientSocket, LinesFromOnePacketAndTheRestStays) {
  Served s([](NClientSocket &c) {
    EXPECT_EQ(c.ReadLine(5000), "STOP");
    EXPECT_EQ(c.ReadLine(5000), "EOT");
    EXPECT_EQ(c.ReadLine(5000), "PING");
    // "EOT" has no line end yet, so ReadLine waits out its whole limit and returns "" without
    // consuming the three bytes. The peek and the two receives below find them still there.
    const auto start = steady_clock::now();
    EXPECT_EQ(c.ReadLine(5000), "");
    EXPECT_GE(steady_clock::now() - start, milliseconds(4900));
    char b[8];
    EXPECT_EQ(c.PeekBuf(b, 8), 3);
    EXPECT_EQ(std::string(b, 3), "EOT");
    EXPECT_EQ(c.ReceiveBuf(b, 2), 2);
    EXPECT_EQ(c.ReceiveBuf(b, 8), 1);
    EXPECT_EQ(c.RemoteHost(), "127.0.0.1");
    // SendText returns an error code, so false means success.
    EXPECT_FALSE(c.SendText("DONE\r\n"));
  });
  const int client = Connect(s.server.Port());
  Send(client, "STOP\r\nEOT\r\n");
  Send(client, "\r\nPING\r\nEOT");
  ASSERT_EQ(s.done.get_future().wait_for(seconds(20)), std::future_status::ready);
  char reply[8];
  // Eight bytes are asked for with MSG_WAITALL, so a result of 6 also shows that the server closed
  // the connection once the handler returned; otherwise this call would go on waiting.
  EXPECT_EQ(::recv(client, reply, sizeof reply, MSG_WAITALL), 6);
  ::close(client);
}

// The client stays connected and silent, so 0 here means "nothing yet", not "closed".
TEST(NClientSocket, PeekOnEmptyReturnsAtOnce) {
  Served s([](NClientSocket &c) {
    char b[1];
    const auto start = steady_clock::now();
    EXPECT_EQ(c.PeekBuf(b, 1), 0);
    EXPECT_EQ(c.ReceiveBuf(b, 1), 0);
    EXPECT_LT(steady_clock::now() - start, milliseconds(50));
  });
  const int client = Connect(s.server.Port());
  ASSERT_EQ(s.done.get_future().wait_for(seconds(20)), std::future_status::ready);
  ::close(client);
}

TEST(NClientSocket, UnreadBytesStayUnderTheCapWhileThePeerBlocks) {
  // More than the buffer and the system's own socket buffers can hold.
  const size_t total = size_t(48) << 20;
  // Written by the sending thread and read by the handler, which judges from it whether the peer
  // is stuck.
  std::atomic<size_t> sent{0};
  Served s([&](NClientSocket &c) {
    // Nothing is read until the peer cannot send more.
    size_t last = 0;
    for (int i = 0; i < 200; ++i) {
      std::this_thread::sleep_for(milliseconds(20));
      // The peer counts as blocked when a 20 ms pause brought no progress, but not before the
      // twelfth look (about 240 ms), so that a slow start is not taken for a full pipe.
      if (sent == last && i > 10)
        break;
      last = sent;
    }
    // The peer has stopped; the reader thread may still be moving what the
    // system holds into the buffer (late on a busy machine), so the buffer is
    // looked at until it is full or a while has passed.
    std::vector<char> all(2 << 20);
    int held = 0;
    for (const auto until = steady_clock::now() + seconds(10);;) {
      held = c.PeekBuf(all.data(), int(all.size()));
      if (size_t(held) >= LineBuffer::Capacity - 1024 || steady_clock::now() > until)
        break;
      std::this_thread::sleep_for(milliseconds(20));
    }
    // The peek had room for 2 MiB, so a buffer grown past 1 MiB would show here instead of being
    // cut off by the array.
    EXPECT_LT(size_t(held), size_t(1) << 20);
    EXPECT_GE(size_t(held), LineBuffer::Capacity - 1024);
    EXPECT_LT(sent.load(), total);
    // Draining lets the rest through, in order.
    size_t got = 0;
    // The byte at offset n is n % 251. As 251 does not divide the block sizes, a lost or repeated
    // block shifts the pattern: offset 65536 holds 25, not 0.
    bool ordered = true;
    const auto deadline = steady_clock::now() + seconds(20);
    while (got < total && steady_clock::now() < deadline) {
      const int n = c.ReceiveBuf(all.data(), int(std::min(total - got, size_t(65536))));
      for (int k = 0; k < n; ++k)
        ordered = ordered && all[size_t(k)] == char((got + size_t(k)) % 251);
      got += size_t(n);
      // Nothing has arrived at this moment; the loop goes on until the total or the deadline is
      // reached.
      if (n == 0)
        std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_EQ(got, total);
    EXPECT_TRUE(ordered);
  });
  const int client = Connect(s.server.Port());
  // A small send buffer keeps the client's system from swallowing much of the data, so the sender
  // really blocks.
  int small = 65536;
  ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  // The sends block by design, so they need a thread of their own while the test waits for the
  // handler.
  std::thread writer([&] {
    std::string chunk(10000, 0);
    for (size_t off = 0; off < total; off += chunk.size()) {
      for (size_t k = 0; k < chunk.size(); ++k)
        chunk[k] = char((off + k) % 251);
      const size_t n = std::min(chunk.size(), total - off);
      if (::send(client, chunk.data(), n, 0) != ssize_t(n))
        break;
      sent += n;
    }
  });
  ASSERT_EQ(s.done.get_future().wait_for(seconds(60)), std::future_status::ready);
  // Joined before the close, since the thread still uses the descriptor.
  writer.join();
  ::close(client);
}

// A host that is no address gives a socket that is open but not connected. Active() tells only
// that it is open; sending reports an error, and reading waits its full time and returns "".
TEST(NClientSocket, SocketWithoutAddressIsOpenButReadsNothing) {
  auto c = std::make_shared<NClientSocket>(NClientSocket::CreateSocket("no-address", 65431));
  EXPECT_TRUE(c->Active());
  const auto start = steady_clock::now();
  EXPECT_EQ(c->ReadLine(300), "");
  EXPECT_GE(steady_clock::now() - start, milliseconds(290));
  EXPECT_TRUE(bool(c->SendText("PING\r\n")));
  EXPECT_THROW(c->RemoteHost(), boost::system::system_error);
}

TEST(NClientSocket, OutgoingConnectionTalksToTheServer) {
  Served s([](NClientSocket &c) {
    EXPECT_EQ(c.ReadLine(5000), "PING");
    c.SendText("PONG\r\n");
  });
  auto c = std::make_shared<NClientSocket>(NClientSocket::CreateSocket("127.0.0.1", s.server.Port()));
  EXPECT_FALSE(c->SendText("PING\r\n"));
  EXPECT_EQ(c->ReadLine(5000), "PONG");
  ASSERT_EQ(s.done.get_future().wait_for(seconds(20)), std::future_status::ready);
}

TEST(NClientSocket, ConnectsAndSendsGiveUpAfterTheirLimits) {
  // A destination that drops the connection attempt.
  velm_test::DroppingPort nowhere;
  ASSERT_TRUE(nowhere.ready);
  // CreateSocket itself connects, so the limit must be set before it. Giving up throws nothing:
  // the result is an open socket whose sends fail.
  NClientSocket::ConnectTimeoutMs = 300;
  auto start = steady_clock::now();
  auto c = std::make_shared<NClientSocket>(NClientSocket::CreateSocket("127.0.0.1", uint16_t(nowhere.port)));
  EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
  EXPECT_TRUE(c->Active());
  EXPECT_TRUE(bool(c->SendText("PING\r\n")));
  NClientSocket::ConnectTimeoutMs = 10000;
  // A peer that reads nothing: the send ends once nothing moves.
  Served s([](NClientSocket &served) {
    NClientSocket::SendTimeoutMs = 300;
    // 64 MiB is far more than the socket buffers take while the client reads nothing, so the send
    // must stall.
    const std::string lot(64 << 20, 'x');
    const auto began = steady_clock::now();
    EXPECT_EQ(served.SendBuf(lot.data(), lot.size()), boost::asio::error::timed_out);
    EXPECT_LT(steady_clock::now() - began, milliseconds(5000));
    // The connection is over: nothing more is waited for.
    const auto after = steady_clock::now();
    EXPECT_EQ(served.ReadLine(5000), "");
    EXPECT_LT(steady_clock::now() - after, milliseconds(500));
    // Put back before the body returns, because `done` then lets the test, and the tests after it,
    // go on.
    NClientSocket::SendTimeoutMs = 20000;
  });
  const int client = Connect(s.server.Port());
  ASSERT_EQ(s.done.get_future().wait_for(seconds(20)), std::future_status::ready);
  ::close(client);
}

TEST(NServerSocket, ServesConnectionsSideBySideAndEndsThemWithItself) {
  std::atomic<int> served{0};
  auto server = std::make_unique<NServerSocket>(0, [&](std::shared_ptr<NClientSocket> c) {
    ++served;
    if (c->ReadLine(60000) == "PING")
      c->SendText("OK\r\n");
  });
  const int silent = Connect(server->Port());
  // Waits up to 5 s until the silent connection is in its handler, so that the next one is really
  // served beside it.
  for (int i = 0; i < 500 && served < 1; ++i)
    std::this_thread::sleep_for(milliseconds(10));
  // The silent peer's wait holds up nobody else.
  const int other = Connect(server->Port());
  Send(other, "PING\r\n");
  char reply[4];
  EXPECT_EQ(::recv(other, reply, sizeof reply, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(reply, 4), "OK\r\n");
  ::close(other);
  EXPECT_EQ(served, 2);
  // Destroying the server ends the silent peer's connection at once.
  const auto closing = steady_clock::now();
  server.reset();
  EXPECT_LT(steady_clock::now() - closing, milliseconds(1000));
  char b;
  // 0 is an orderly close by the server, seen from the client's side.
  EXPECT_EQ(::recv(silent, &b, 1, 0), 0);
  ::close(silent);
}

TEST(NServerSocket, RefusesPeersOutsideTheListAndSurvivesHandlerErrors) {
  std::atomic<int> handled{0};
  {
    NServerSocket server(
        0, [&](std::shared_ptr<NClientSocket>) { ++handled; }, "10.9.9.9");
    const int client = Connect(server.Port());
    char b;
    EXPECT_EQ(::recv(client, &b, 1, 0), 0); // closed without a word
    ::close(client);
    EXPECT_EQ(handled, 0);
  }
  // The first connection's handler throws; the second shows that the server outlived it. Both
  // clients see a plain close.
  NServerSocket server(0, [&](std::shared_ptr<NClientSocket>) {
    if (++handled == 1)
      throw std::runtime_error("handler failed");
  });
  for (int i = 0; i < 2; ++i) {
    const int client = Connect(server.Port());
    char b;
    EXPECT_EQ(::recv(client, &b, 1, 0), 0);
    ::close(client);
  }
  EXPECT_EQ(handled, 2);
}

TEST(NServerSocket, DestroyingTheIdleServerFreesItsPortAtOnce) {
  unsigned short port = 0;
  const auto start = steady_clock::now();
  {
    NServerSocket server(0, [](std::shared_ptr<NClientSocket>) {});
    port = server.Port();
  }
  EXPECT_LT(steady_clock::now() - start, milliseconds(500));
  // Binding the same port again proves it was released. While `again` holds it, a further server
  // on it must throw.
  NServerSocket again(port, [](std::shared_ptr<NClientSocket>) {});
  EXPECT_EQ(again.Port(), port);
  EXPECT_THROW(NServerSocket(port, [](std::shared_ptr<NClientSocket>) {}), boost::system::system_error);
}

// Wrapped to 16 bits, 65536 would become 0, which asks for any free port, and 4294967295 would
// become 65535.
TEST(NServerSocket, APortPastTheLastIsRefusedRatherThanWrappedOntoAnother) {
  // 70000 would be 4464, 654310 would be 64486.
  for (const unsigned port : {65536u, 70000u, 654310u, 4294967295u})
    EXPECT_THROW(NServerSocket(port, [](std::shared_ptr<NClientSocket>) {}), boost::system::system_error)
        << port;
}

TEST(NServerSocket, ParksConnectionsPastItsSlotsAndServesEachInTurn) {
  std::mutex lock;
  std::vector<std::string> lines;
  NServerSocket server(0, [&](std::shared_ptr<NClientSocket> c) {
    // A silent peer keeps its slot for 1.5 s and then yields "", which frees the slot for the
    // parked connections.
    const std::string line = c->ReadLine(1500);
    {
      std::lock_guard<std::mutex> g(lock);
      lines.push_back(line);
    }
    if (line == "PING")
      c->SendText("OK\r\n");
  });
  const auto heard = [&](const std::string &line) {
    std::lock_guard<std::mutex> g(lock);
    return std::count(lines.begin(), lines.end(), line);
  };
  std::vector<int> silent;
  for (int i = 0; i < NServerSocket::MaxConnections; ++i)
    silent.push_back(Connect(server.Port()));
  // Written and closed at once, as the database window does: heard in its turn.
  const int window = Connect(server.Port());
  Send(window, "STOP\r\nEOT\r\n");
  ::close(window);
  // Far more pings than slots, all at once.
  std::vector<int> pings;
  for (int i = 0; i < 3 * NServerSocket::MaxConnections; ++i) {
    pings.push_back(Connect(server.Port()));
    Send(pings.back(), "PING\r\n");
  }
  // One deadline for all of them, so that a server that stops serving fails at once.
  const auto deadline = steady_clock::now() + seconds(20);
  for (int p : pings) {
    // Never below 1000 microseconds, because a zero SO_RCVTIMEO means waiting without limit.
    // 1500000 left becomes 1 s and 500000 microseconds.
    const auto left =
        std::max<int64_t>(1000, duration_cast<microseconds>(deadline - steady_clock::now()).count());
    timeval wait{time_t(left / 1000000), suseconds_t(left % 1000000)};
    ::setsockopt(p, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char reply[4] = {};
    EXPECT_EQ(::recv(p, reply, sizeof reply, MSG_WAITALL), 4);
    EXPECT_EQ(std::string(reply, 4), "OK\r\n");
    ::close(p);
  }
  EXPECT_EQ(heard("STOP"), 1);
  EXPECT_EQ(heard("PING"), 3 * NServerSocket::MaxConnections);
  for (int s : silent)
    ::close(s);
  // And again once everything has gone.
  const int again = Connect(server.Port());
  Send(again, "PING\r\n");
  char reply[4] = {};
  EXPECT_EQ(::recv(again, reply, sizeof reply, MSG_WAITALL), 4);
  ::close(again);
}

TEST(NServerSocket, EndsAnExchangeThatFallsBehindThePaceOnceItsWindowHasPassed) {
  // A window of 1 s instead of the service's minute.
  const NServerSocket::Pace pace{milliseconds(1000), 64 * 1024};
  struct Case {
    const char *what;
    size_t lineBytes; // one line every 50 ms for 2.5 s, then "EOT"
    milliseconds quietFirst;
    milliseconds work; // the handler's own work after each line
    bool ended;
  };
  const Case cases[] = {
      {"a trickle", 10, milliseconds(0), milliseconds(0), true},
      {"above the pace", 8 * 1024, milliseconds(0), milliseconds(0), false},
      {"quiet at first, then fast enough on average", 16 * 1024 - 2, milliseconds(500), milliseconds(0),
       false},
      // The handler is the slow side (a sync a file, say): its own time is
      // not held against the peer, whose lines are always there to take.
      {"slow handler, prompt peer", 10, milliseconds(0), milliseconds(80), false},
  };
  struct Outcome {
    bool sawEnd = false;
    steady_clock::duration took{};
  };
  std::mutex lock;
  std::map<std::string, Outcome> outcomes;
  NServerSocket server(
      0,
      [&](std::shared_ptr<NClientSocket> c) {
        const auto start = steady_clock::now();
        // The first line names the case, since connections may be taken in any order.
        const std::string name = c->ReadLine(5000);
        milliseconds work(0);
        for (const Case &k : cases)
          if (name == k.what)
            work = k.work;
        Outcome o;
        for (;;) {
          const std::string line = c->ReadLine(5000);
          // Empty when the connection was ended or 5 s passed without a line; the peers' pauses
          // are far shorter than that.
          if (line.empty())
            break;
          if (line == "EOT") {
            o.sawEnd = true;
            break;
          }
          std::this_thread::sleep_for(work);
        }
        o.took = steady_clock::now() - start;
        std::lock_guard<std::mutex> g(lock);
        outcomes[name] = o;
      },
      "127.0.0.1", nullptr, pace);
  std::vector<std::thread> peers;
  for (const Case &c : cases)
    peers.emplace_back([&server, &c] {
      const int s = Connect(server.Port());
      const std::string name = std::string(c.what) + "\r\n";
      ::send(s, name.data(), name.size(), MSG_NOSIGNAL);
      std::this_thread::sleep_for(c.quietFirst);
      const std::string line = std::string(c.lineBytes - 2, 'a') + "\r\n";
      const auto end = steady_clock::now() + milliseconds(2500);
      bool open = true;
      while (open && steady_clock::now() < end) {
        // The server may close while the peer still sends; MSG_NOSIGNAL turns the SIGPIPE that
        // would end the test program into a failed send, which stops the loop.
        open = ::send(s, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size());
        std::this_thread::sleep_for(milliseconds(50));
      }
      ::send(s, "EOT\r\n", 5, MSG_NOSIGNAL);
      char b;
      // The slow handler needs about 4 s for some 50 queued lines at 80 ms, well past the 2.5 s of
      // sending, so the wait for its close is longer.
      timeval wait{10, 0};
      ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      ::recv(s, &b, 1, 0); // the server's close
      ::close(s);
    });
  for (auto &p : peers)
    p.join();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::lock_guard<std::mutex> g(lock);
    // Checked first, because operator[] would insert an empty Outcome for a missing name.
    ASSERT_EQ(outcomes.count(c.what), 1u);
    const Outcome &o = outcomes[c.what];
    EXPECT_EQ(o.sawEnd, !c.ended);
    if (c.ended) {
      EXPECT_GE(o.took, milliseconds(900));
      // Below the 2.5 s of sending, so it was the server that ended the exchange, not the peer
      // running out of lines.
      EXPECT_LT(o.took, milliseconds(2300));
    }
  }
}
