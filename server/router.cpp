#include "router.h"

#include "common/deployment.h"
#include "scripts.h"

#include <httplib.h>

#include <cstdio>
#include <string>

namespace kvt::server {

namespace {

// Routes match whole paths; the path text is escaped so that it matches only itself.
std::string literal(std::string_view path) {
    std::string pattern;
    for (const char c : path) {
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// A POST handler that gets the whole body whatever its content type, up to the listener's
// payload limit. httplib's own reading refuses a form-encoded body past 8 KiB (413), which
// is what curl sends for --data-binary; a content reader has no such cap. Of a multipart
// body the first part stands for the body (curl -F 'lines=@file').
void post(httplib::Server& server, std::string_view path, httplib::Server::Handler handler) {
    server.Post(literal(path), [handler = std::move(handler)](
                                   const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& reader) {
        std::string body;
        bool complete = false;
        if (request.is_multipart_form_data()) {
            int parts = 0;
            complete = reader(
                [&parts](const httplib::MultipartFormData&) {
                    ++parts;
                    return true;
                },
                [&parts, &body](const char* data, std::size_t size) {
                    if (parts == 1)
                        body.append(data, size);
                    return true;
                });
        } else {
            complete = reader([&body](const char* data, std::size_t size) {
                body.append(data, size);
                return true;
            });
        }
        if (!complete)
            return; // httplib has set the status: 413 past the payload limit, else 400
        httplib::Request withBody = request;
        withBody.body = std::move(body);
        handler(withBody, response);
    });
}

// A script asked with a method it does not take answers 405 with its failure token. A body
// that comes with the request is read and dropped, so that the connection stays in step.
void refuseOtherMethods(httplib::Server& server, std::string_view path, bool takesGet) {
    const std::string allow = takesGet ? "GET, POST" : "POST";
    const auto refuse = [allow](const httplib::Request&, httplib::Response& response) {
        response.status = 405;
        response.set_header("Allow", allow);
        sendText(response, std::string(MalformedAnswer));
    };
    const auto refuseAfterBody = [refuse](const httplib::Request& request,
                                          httplib::Response& response,
                                          const httplib::ContentReader& reader) {
        const auto drop = [](const char*, std::size_t) {
            return true;
        };
        const bool complete =
            request.is_multipart_form_data()
                ? reader([](const httplib::MultipartFormData&) { return true; }, drop)
                : reader(drop);
        if (complete)
            refuse(request, response);
    };
    if (!takesGet)
        server.Get(literal(path), refuse);
    server.Put(literal(path), refuseAfterBody);
    server.Patch(literal(path), refuseAfterBody);
    server.Delete(literal(path), refuseAfterBody);
    server.Options(literal(path), refuse);
}

void getAndPost(httplib::Server& server, std::string_view path, httplib::Server::Handler handler) {
    server.Get(literal(path), handler);
    post(server, path, std::move(handler));
    refuseOtherMethods(server, path, true);
}

// Scripts that change what the backend keeps take form posts only: a GET would put
// passwords into addresses, logs and caches.
void postOnly(httplib::Server& server, std::string_view path, httplib::Server::Handler handler) {
    post(server, path, std::move(handler));
    refuseOtherMethods(server, path, false);
}

std::string script(std::string_view base, AnswerLanguage language = AnswerLanguage::Simplified) {
    return std::string(deployment::ScriptPath) + std::string(base) +
           std::string(variantSuffix(language)) + ".php";
}

constexpr AnswerLanguage AllLanguages[] = {AnswerLanguage::Simplified, AnswerLanguage::English,
                                           AnswerLanguage::Traditional};

} // namespace

void sendText(httplib::Response& response, std::string text) {
    response.set_content(std::move(text), "text/plain; charset=utf-8");
}

void registerRoutes(httplib::Server& server, const ServiceContext& context) {
    const ServiceContext* ctx = &context;
    getAndPost(
        server, script("netcheckkvt802"),
        [ctx](const httplib::Request& q, httplib::Response& r) { answerNetcheck(q, r, *ctx); });
    getAndPost(
        server, script("ipcheckkvt802"),
        [ctx](const httplib::Request& q, httplib::Response& r) { answerIpcheck(q, r, *ctx); });
    postOnly(
        server, script("statuscheckkvt802"),
        [ctx](const httplib::Request& q, httplib::Response& r) { answerStatuscheck(q, r, *ctx); });
    postOnly(
        server, script("user_self_new_savekvt802"),
        [ctx](const httplib::Request& q, httplib::Response& r) { answerRegistration(q, r, *ctx); });
    postOnly(server, script("reckon_new_savekvt802"),
             [ctx](const httplib::Request& q, httplib::Response& r) { answerTopUp(q, r, *ctx); });
    postOnly(server, script("mypass_savekvt802"),
             [ctx](const httplib::Request& q, httplib::Response& r) {
                 answerPasswordChange(q, r, *ctx);
             });
    for (const AnswerLanguage language : AllLanguages) {
        getAndPost(server, script("usercheckkvt802", language),
                   [ctx, language](const httplib::Request& q, httplib::Response& r) {
                       answerUsercheck(q, r, *ctx, language);
                   });
        getAndPost(server, script("datecheckkvt802", language),
                   [ctx, language](const httplib::Request& q, httplib::Response& r) {
                       answerDatecheck(q, r, *ctx, language);
                   });
        for (const char* base : {"vpnlistkvt802", "flushvpnlistkvt802"}) {
            getAndPost(server, script(base, language),
                       [ctx](const httplib::Request& q, httplib::Response& r) {
                           answerServerList(q, r, *ctx);
                       });
        }
    }
    for (const char* page : {"top.htm", "right.htm", "maintop.htm", "news.htm"}) {
        server.Get(literal(std::string(deployment::PagePath) + page),
                   [page](const httplib::Request&, httplib::Response& r) { answerPage(page, r); });
    }
    getAndPost(server, "/admin/lines", [ctx](const httplib::Request& q, httplib::Response& r) {
        answerAdminLines(q, r, *ctx);
    });

    const httplib::Server::HandlerWithResponse errorAnswer = [](const httplib::Request&,
                                                                httplib::Response& r) {
        if (!r.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        sendText(r, r.status == 404 ? "not found" : "request failed");
        return httplib::Server::HandlerResponse::Handled;
    };
    server.set_error_handler(errorAnswer);
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& r, std::exception_ptr) {
            // Whatever went wrong, the client sees an HTTP failure and keeps its own state.
            r.status = 500;
            r.body.clear();
        });
    if (context.config.logRequests) {
        server.set_logger([](const httplib::Request& q, const httplib::Response& r) {
            std::fprintf(stderr, "%s %s %s -> %d\n", q.remote_addr.c_str(), q.method.c_str(),
                         q.path.c_str(), r.status);
        });
    }
}

} // namespace kvt::server
