#pragma once
// HttpsTestServer: a real HTTPS server on 127.0.0.1 (port 0) for download
// tests, with its own certificate authority written to a PEM file the
// downloader is told to trust. Each path serves a body with a fault mode.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

namespace murmel::test_support {

struct Route {
  std::string body{};
  // Ranges are answered with 206 and a Content-Range; false: a plain 200.
  bool honour_range = true;
  // The 206 claims to start this many bytes after the asked offset.
  std::size_t range_skew = 0;
  // Reply with this status (and `headers`) and no body; to every request, or
  // only to those with a "Range" header.
  int status = 0;
  bool status_only_with_range = false;
  std::map<std::string, std::string> headers{};
  // Chunked transfer: no Content-Length.
  bool chunked = false;
  // Body bytes after which the connection is cut (the body stays announced in full).
  std::optional<std::size_t> cut_after{};
  // Body bytes after which the server sends nothing until released or stopped.
  std::optional<std::size_t> stall_after{};
  // Answers every request with 206 and this Content-Range, whatever it asked,
  // sending the whole body.
  std::optional<std::string> forced_content_range{};
  // Holds the reply (status line and headers too) until released or stopped.
  bool stall_before_head = false;
  // Redirect to this address.
  std::string redirect_to{};
  // Bytes per piece and the pause between pieces.
  std::size_t piece = 16 * 1024;
  std::chrono::milliseconds pause{0};
};

struct SeenRequest {
  std::string path;
  std::optional<std::string> range;
};

class HttpsTestServer {
 public:
  // The CA file goes into `dir`.
  explicit HttpsTestServer(const std::filesystem::path& dir);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  std::string base_url() const;  // "https://127.0.0.1:<port>"
  int port() const { return port_; }
  const std::filesystem::path& ca_file() const { return ca_file_; }

  void route(const std::string& path, Route route);
  std::vector<SeenRequest> requests() const;
  // Lets stalled bodies go on.
  void release_stalls();
  // Stalls hold again from now on.
  void hold_stalls();

 private:
  std::filesystem::path ca_file_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::shared_ptr<const Route>> routes_;
  std::vector<SeenRequest> requests_;
  bool released_ = false;
  bool stopping_ = false;
};

}  // namespace murmel::test_support
