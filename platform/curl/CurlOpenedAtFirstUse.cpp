// SPDX-License-Identifier: GPL-3.0-or-later
// libcurl opened at the first call of one of its functions, not named by the program: with the
// TLS, Kerberos, LDAP, SSH and IDN libraries it brings, it was 23 of the 100 libraries a start
// mapped and relocated before the first frame, where nothing asks the network before the first
// request. Each libcurl function the program calls is defined here, with libcurl's own
// declaration, and goes to libcurl's, looked up once. A libcurl that cannot be opened ends the
// program with the loader's words, as a missing library did at the start.

#include "platform/curl/CurlOpenedAtFirstUse.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

void* curlLibrary()
{
    static void* const library = [] {
        // Bound as the program's own libraries are, at each function's first call: bound at
        // once, the functions of libcurl and of its 22 libraries the program never reaches were
        // looked up through every library of the program as well, a millisecond of each start.
        void* opened = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
        if (!opened) {
            std::fprintf(stderr, "Cannot open libcurl: %s\n", dlerror());
            std::abort();
        }
        return opened;
    }();
    return library;
}

template <class Function>
Function curlFunction(const char* name)
{
    void* found = dlsym(curlLibrary(), name);
    if (!found) {
        std::fprintf(stderr, "libcurl has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

#define CORVELANE_CURL(name) static const auto real = curlFunction<decltype(&::name)>(#name)

// The argument after an option, by the option's kind, which libcurl numbers in ranges: a long,
// an object or function pointer, a curl_off_t or a blob pointer.
template <class Handle, class Option, class Function>
auto passOption(Function real, Handle handle, Option option, va_list arguments)
{
    const long number = static_cast<long>(option);
    if (number < CURLOPTTYPE_OBJECTPOINT) return real(handle, option, va_arg(arguments, long));
    if (number < CURLOPTTYPE_FUNCTIONPOINT) return real(handle, option, va_arg(arguments, void*));
    if (number < CURLOPTTYPE_OFF_T) return real(handle, option, va_arg(arguments, void (*)()));
    if (number < CURLOPTTYPE_BLOB) return real(handle, option, va_arg(arguments, curl_off_t));
    return real(handle, option, va_arg(arguments, void*));
}

}  // namespace

void Corvelane::Platform::openCurlAhead()
{
    std::thread([] { curlLibrary(); }).detach();
}

extern "C" {

CURLcode curl_global_init(long flags)
{
    CORVELANE_CURL(curl_global_init);
    return real(flags);
}

curl_version_info_data* curl_version_info(CURLversion stamp)
{
    CORVELANE_CURL(curl_version_info);
    return real(stamp);
}

CURL* curl_easy_init(void)
{
    CORVELANE_CURL(curl_easy_init);
    return real();
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    CORVELANE_CURL(curl_easy_setopt);
    va_list arguments;
    va_start(arguments, option);
    const CURLcode code = passOption(real, curl, option, arguments);
    va_end(arguments);
    return code;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    CORVELANE_CURL(curl_easy_getinfo);
    // Every answer goes to a pointer.
    va_list arguments;
    va_start(arguments, info);
    void* where = va_arg(arguments, void*);
    va_end(arguments);
    return real(curl, info, where);
}

CURLcode curl_easy_perform(CURL* curl)
{
    CORVELANE_CURL(curl_easy_perform);
    return real(curl);
}

void curl_easy_reset(CURL* curl)
{
    CORVELANE_CURL(curl_easy_reset);
    real(curl);
}

void curl_easy_cleanup(CURL* curl)
{
    CORVELANE_CURL(curl_easy_cleanup);
    real(curl);
}

const char* curl_easy_strerror(CURLcode code)
{
    CORVELANE_CURL(curl_easy_strerror);
    return real(code);
}

char* curl_easy_escape(CURL* curl, const char* text, int length)
{
    CORVELANE_CURL(curl_easy_escape);
    return real(curl, text, length);
}

void curl_free(void* pointer)
{
    CORVELANE_CURL(curl_free);
    real(pointer);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    CORVELANE_CURL(curl_slist_append);
    return real(list, text);
}

void curl_slist_free_all(curl_slist* list)
{
    CORVELANE_CURL(curl_slist_free_all);
    real(list);
}

CURLSH* curl_share_init(void)
{
    CORVELANE_CURL(curl_share_init);
    return real();
}

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...)
{
    CORVELANE_CURL(curl_share_setopt);
    va_list arguments;
    va_start(arguments, option);
    CURLSHcode code;
    switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
        code = real(share, option, va_arg(arguments, int));
        break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
        code = real(share, option, va_arg(arguments, void (*)()));
        break;
    default:
        code = real(share, option, va_arg(arguments, void*));
        break;
    }
    va_end(arguments);
    return code;
}

CURLSHcode curl_share_cleanup(CURLSH* share)
{
    CORVELANE_CURL(curl_share_cleanup);
    return real(share);
}

CURLM* curl_multi_init(void)
{
    CORVELANE_CURL(curl_multi_init);
    return real();
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...)
{
    CORVELANE_CURL(curl_multi_setopt);
    va_list arguments;
    va_start(arguments, option);
    const CURLMcode code = passOption(real, multi, option, arguments);
    va_end(arguments);
    return code;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl)
{
    CORVELANE_CURL(curl_multi_add_handle);
    return real(multi, curl);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl)
{
    CORVELANE_CURL(curl_multi_remove_handle);
    return real(multi, curl);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    CORVELANE_CURL(curl_multi_perform);
    return real(multi, running);
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready)
{
    CORVELANE_CURL(curl_multi_poll);
    return real(multi, extra, count, timeoutMs, ready);
}

CURLMcode curl_multi_wakeup(CURLM* multi)
{
    CORVELANE_CURL(curl_multi_wakeup);
    return real(multi);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left)
{
    CORVELANE_CURL(curl_multi_info_read);
    return real(multi, left);
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    CORVELANE_CURL(curl_multi_cleanup);
    return real(multi);
}

CURLU* curl_url(void)
{
    CORVELANE_CURL(curl_url);
    return real();
}

void curl_url_cleanup(CURLU* url)
{
    CORVELANE_CURL(curl_url_cleanup);
    real(url);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags)
{
    CORVELANE_CURL(curl_url_set);
    return real(url, part, text, flags);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** text, unsigned int flags)
{
    CORVELANE_CURL(curl_url_get);
    return real(url, part, text, flags);
}

}  // extern "C"

#undef CORVELANE_CURL
