#include "support/https_test_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace murmel::test_support {

namespace {

// Lets unique_ptr free OpenSSL keys and certificates through their own free functions.
struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// Builds an extension from an OpenSSL config string in an issuer/subject context; the "hash"
// subject key identifier needs this context. X509_add_ext stores a copy, so the local extension is
// freed here.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("bad certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Cert make_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial) {
  Cert cert(X509_new());
  // Version value 2 is X.509 v3, which the extensions need; the field counts from zero.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                             0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (!issuer) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256());
  return cert;
}

// A range header "bytes=N-": N.
std::optional<std::size_t> range_start(const std::string& value) {
  if (value.rfind("bytes=", 0) != 0) return std::nullopt;
  try {
    return static_cast<std::size_t>(std::stoull(value.substr(6)));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

HttpsTestServer::HttpsTestServer(const std::filesystem::path& dir) : ca_file_(dir / "test-ca.pem") {
  Key ca_key(EVP_EC_gen("P-256"));
  Key server_key(EVP_EC_gen("P-256"));
  Cert ca = make_cert(ca_key.get(), "Murmel Test CA", nullptr, nullptr, 1);
  Cert server_cert = make_cert(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(), 2);
  // The CA is written as PEM so a client under test can load it as its only trust anchor.
  std::FILE* f = std::fopen(ca_file_.c_str(), "w");
  if (!f) throw std::runtime_error("cannot write CA file");
  PEM_write_X509(f, ca.get());
  std::fclose(f);

  server_ = std::make_unique<httplib::SSLServer>(server_cert.get(), server_key.get());
  if (!server_->is_valid()) throw std::runtime_error("TLS server set-up failed");

  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    // The route is taken as a shared_ptr to a const Route under the lock. A later route() call
    // replaces the map entry without changing a response already in progress.
    std::shared_ptr<const Route> route;
    {
      std::lock_guard lock(mutex_);
      SeenRequest seen{req.path, std::nullopt};
      if (req.has_header("Range")) seen.range = req.get_header_value("Range");
      requests_.push_back(seen);
      if (auto it = routes_.find(req.path); it != routes_.end()) route = it->second;
    }
    // The routes answer ranges themselves (faults included); the library's
    // own slicing of ranged replies is switched off by emptying its parse.
    const_cast<httplib::Request&>(req).ranges.clear();
    if (!route) {
      res.status = 404;
      return;
    }
    // Holds before any header is set until release_stalls or destruction. On destruction it
    // returns with nothing set.
    if (route->stall_before_head) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return released_ || stopping_; });
      if (stopping_) return;
    }
    if (!route->redirect_to.empty()) {
      res.set_redirect(route->redirect_to);
      return;
    }
    // A forced status applies to every request, or only to ranged ones when status_only_with_range
    // is set. No body is sent.
    if (route->status != 0 && (!route->status_only_with_range || req.has_header("Range"))) {
      res.status = route->status;
      for (const auto& [k, v] : route->headers) res.set_header(k, v);
      return;
    }
    std::size_t start = 0;
    const std::size_t total = route->body.size();
    // Example: with a 1000-byte body, "bytes=400-" and a skew of 0, start is 400, the header is
    // "bytes 400-999/1000" and 600 bytes are sent. A skew moves start, clamped to the body size,
    // while the header's end stays size-1.
    if (req.has_header("Range") && route->honour_range) {
      start = range_start(req.get_header_value("Range")).value_or(0) + route->range_skew;
      if (start > route->body.size()) start = route->body.size();
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                          std::to_string(route->body.size() - 1) + "/" + std::to_string(total));
    }
    // Overrides everything above: the whole body from offset 0 goes out as 206 with the given
    // Content-Range text.
    if (route->forced_content_range) {
      start = 0;
      res.status = 206;
      res.set_header("Content-Range", *route->forced_content_range);
    }
    const std::size_t length = route->body.size() - start;
    // Sends body[start + offset, ...) in pieces, with the route's faults.
    auto provide = [this, route, start](std::size_t offset, httplib::DataSink& sink) -> bool {
      std::size_t sent = offset;
      std::size_t end = route->body.size() - start;
      // Once cut_after bytes have been sent, the transfer is aborted.
      if (route->cut_after && sent >= *route->cut_after) return false;
      // Polls every 20 ms instead of waiting once, so a client that has gone away ends the stall.
      if (route->stall_after && sent >= *route->stall_after) {
        std::unique_lock lock(mutex_);
        while (!released_ && !stopping_) {
          changed_.wait_for(lock, std::chrono::milliseconds(20));
          if (!sink.is_writable()) return false;
        }
        if (stopping_) return false;
      }
      // Pieces are cut short at the cut and stall limits so those faults land on the exact byte.
      // Example: piece 4096, stall_after 1000 → the first call sends 1000 bytes and the next call
      // stalls.
      std::size_t n = std::min(route->piece, end - sent);
      if (route->cut_after) n = std::min(n, *route->cut_after - sent);
      if (route->stall_after && sent < *route->stall_after) n = std::min(n, *route->stall_after - sent);
      if (route->pause.count() > 0) std::this_thread::sleep_for(route->pause);
      if (!sink.write(route->body.data() + start + sent, n)) return false;
      return true;
    };
    if (route->chunked) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [provide, length](std::size_t offset, httplib::DataSink& sink) {
                                         // The chunked provider has no length of its own, so it
                                         // ends the stream once all length bytes have been sent.
                                         if (offset >= length) {
                                           sink.done();
                                           return true;
                                         }
                                         return provide(offset, sink);
                                       });
    } else {
      res.set_content_provider(length, "application/octet-stream",
                               [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 return provide(offset, sink);
                               });
    }
  });

  // Binds to a free port chosen by the system; a non-positive result means binding failed.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind test server");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop() that comes before the accept loop runs would be lost.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopping_ is set and stalled handlers are woken before stop(), so their waits end and the
// listener thread can be joined.
HttpsTestServer::~HttpsTestServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string HttpsTestServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

void HttpsTestServer::route(const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::make_shared<const Route>(std::move(route));
}

std::vector<SeenRequest> HttpsTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Stays released for every later stall until hold_stalls is called.
void HttpsTestServer::release_stalls() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

// Needs no notify: waiters only wait for the flag to become true, so stalls reached after this
// call block again.
void HttpsTestServer::hold_stalls() {
  std::lock_guard lock(mutex_);
  released_ = false;
}

}  // namespace murmel::test_support
