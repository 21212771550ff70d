/*
 * Turns libsecret's asynchronous calls into blocking lookup, remove and store methods with a time
 * limit. run copies the arguments into a shared Call, queues start on the store's private main
 * context and waits on the Call's condition variable; start picks the libsecret function for the
 * operation, and its callback hands the outcome to Call::finish, which wakes the waiter. The
 * public method then locks the Call again to read the result. Because both sides own the Call, a
 * reply that comes after the caller has given up still has somewhere to write.
 */
#include "linux/adapters/dbus/LibsecretStore.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/Log.h"
#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"

namespace zuroru::adapters {

namespace {
using SecretValueRef = std::unique_ptr<SecretValue, GFreeWith<secret_value_unref>>;
}  // namespace

// Completes the type the header only forward-declares, which keeps libsecret's SecretSchema out of
// the header.
struct LibsecretStore::Schema {
    SecretSchema schema{};
};

// Shared by the calling thread (which may give up waiting) and the worker (which finishes it).
struct LibsecretStore::Call {
    LibsecretStore::Op op;
    // These strings are copies, because a caller that times out returns, and may destroy its own
    // arguments, while the request is still using them.
    std::string service;
    std::string account;
    std::string secret;
    // Borrowed from the store's schema_, so unlike the strings it is valid only while the store
    // lives.
    const SecretSchema* schema = nullptr;
    std::string label;
    GRef<GCancellable> cancellable{g_cancellable_new()};

    // Guards the result fields below, which the callback writes and the waiting caller reads.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool ok = false;
    // Can be true together with done, when the reply to a cancelled request arrives after the wait
    // ended.
    bool timedOut = false;
    std::optional<std::string> value;
    std::string error;  // GError text; never holds the secret

    // Publishes the whole result under one lock, so a caller that sees done also sees the matching
    // ok, value and error. A lookup that finds no item ends with success true and an empty value,
    // which is not a failure.
    void finish(bool success, std::optional<std::string> found, const GErrorHolder& gerror) {
        std::lock_guard lock(mutex);
        done = true;
        ok = success;
        value = std::move(found);
        if (gerror) error = gerror.message();
        finished.notify_all();
    }
};

namespace {

using CallPtr = std::shared_ptr<LibsecretStore::Call>;

// The table borrows its keys and values: it has no destroy functions and points into the Call's
// strings, so the Call must outlive it.
GHashTableRef attributes(const LibsecretStore::Call& call) {
    GHashTableRef table{g_hash_table_new(g_str_hash, g_str_equal)};
    g_hash_table_insert(table.get(), const_cast<char*>("service"),
                        const_cast<char*>(call.service.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("account"),
                        const_cast<char*>(call.account.c_str()));
    return table;
}

void lookedUp(GObject*, GAsyncResult* result, gpointer data) {
    // Takes over the heap-allocated pointer that start passed as user data, so this reference to
    // the Call is dropped when the callback returns.
    std::unique_ptr<CallPtr> call(static_cast<CallPtr*>(data));
    GErrorHolder error;
    SecretValueRef value{secret_password_lookup_binary_finish(result, error.out())};
    std::optional<std::string> found;
    if (value) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        // Built from the explicit length, so a secret with zero bytes inside is not cut short.
        found = std::string(bytes, length);
    }
    (*call)->finish(!error, std::move(found), error);
}

void cleared(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<CallPtr> call(static_cast<CallPtr*>(data));
    GErrorHolder error;
    secret_password_clear_finish(result, error.out());  // FALSE without error: nothing to remove
    (*call)->finish(!error, std::nullopt, error);
}

void stored(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<CallPtr> call(static_cast<CallPtr*>(data));
    GErrorHolder error;
    gboolean ok = secret_password_store_finish(result, error.out());
    (*call)->finish(ok && !error, std::nullopt, error);
}

// Runs on the worker thread, whose thread-default context is the store's private context, so
// libsecret's callbacks come back there.
gboolean start(gpointer data) {
    auto& call = **static_cast<CallPtr*>(data);
    GHashTableRef attrs = attributes(call);
    // A second reference for the callback: the one in data is deleted by dropCall once start has
    // returned, long before libsecret may answer.
    auto* keep = new CallPtr(*static_cast<CallPtr*>(data));
    switch (call.op) {
        case LibsecretStore::Op::Lookup:
            secret_password_lookupv(call.schema, attrs.get(), call.cancellable.get(), lookedUp,
                                    keep);
            break;
        case LibsecretStore::Op::Remove:
            secret_password_clearv(call.schema, attrs.get(), call.cancellable.get(), cleared, keep);
            break;
        case LibsecretStore::Op::Store: {
            SecretValueRef value{
                secret_value_new(call.secret.data(), gssize(call.secret.size()), "text/plain")};
            secret_password_storev_binary(call.schema, attrs.get(), SECRET_COLLECTION_DEFAULT,
                                          call.label.c_str(), value.get(), call.cancellable.get(),
                                          stored, keep);
            break;
        }
    }
    // Removes the source after one run; otherwise the context would send the same request again.
    return G_SOURCE_REMOVE;
}

void dropCall(gpointer data) {
    delete static_cast<CallPtr*>(data);
}

}  // namespace

LibsecretStore::LibsecretStore(Options options)
    : options_(std::move(options)), schema_(std::make_unique<Schema>()) {
    auto& s = schema_->schema;
    // Points into options_, so schemaName must not change after this. options_ is declared before
    // schema_ and therefore outlives it on destruction.
    s.name = options_.schemaName.c_str();
    // Lookups match on service + account only, so command-line tools find the item too.
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The null name ends the attribute list.
    s.attributes[2] = {nullptr, SecretSchemaAttributeType(0)};

    context_.reset(g_main_context_new());
    loop_.reset(g_main_loop_new(context_.get(), FALSE));
    worker_ = std::thread([this] {
        g_main_context_push_thread_default(context_.get());
        g_main_loop_run(loop_.get());
        g_main_context_pop_thread_default(context_.get());
    });
}

LibsecretStore::~LibsecretStore() {
    g_main_context_invoke(
        context_.get(),
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_.get());
    // The worker uses context_ and loop_, so it has to end before the members are released;
    // destroying a std::thread that is still joinable would also terminate the process.
    worker_.join();
}

// Returns the Call whether or not it was answered, so the caller must lock its mutex and check
// done and ok before using the value.
std::shared_ptr<LibsecretStore::Call> LibsecretStore::run(Op op, const std::string& service,
                                                          const std::string& account,
                                                          const std::string* secret) {
    auto call = std::make_shared<Call>();
    call->op = op;
    call->service = service;
    call->account = account;
    if (secret) call->secret = *secret;
    call->schema = &schema_->schema;
    call->label = options_.label;

    g_main_context_invoke_full(context_.get(), G_PRIORITY_DEFAULT, start, new CallPtr(call),
                               dropCall);

    std::unique_lock lock(call->mutex);
    // The predicate covers a reply that came before the wait began and ignores spurious wake-ups.
    if (!call->finished.wait_for(lock, options_.timeout, [&] { return call->done; })) {
        call->timedOut = true;
        // Cancelling can run handlers on this very thread, so the mutex that finish also needs is
        // released first.
        lock.unlock();
        g_cancellable_cancel(call->cancellable.get());  // lets a pending prompt go
    }
    return call;
}

// Reads timedOut and error, so the caller must hold the Call's mutex. The timeout is tested first
// because a cancelled request may meanwhile have finished with a cancellation error, which would
// hide the real cause. Each of the two kinds is logged once per store, since exchange returns
// false only the first time.
void LibsecretStore::noteFailure(const Call& call) {
    if (call.timedOut) {
        if (!loggedTimeout_.exchange(true))
            base::log(base::LogLevel::Error, "",
                      "the secret service did not answer in time (is the keyring "
                      "locked?); the session token reads as absent");
        return;
    }
    if (!loggedError_.exchange(true))
        base::log(base::LogLevel::Error, "", "secret service unavailable: " + call.error);
}

std::optional<std::string> LibsecretStore::lookup(const std::string& service,
                                                  const std::string& account) {
    auto call = run(Op::Lookup, service, account, nullptr);
    std::lock_guard lock(call->mutex);
    // Tests done and ok rather than timedOut, so a good reply that slips in between the timeout
    // and this lock is still used.
    if (!call->done || !call->ok) {
        noteFailure(*call);
        return std::nullopt;
    }
    return call->value;
}

void LibsecretStore::remove(const std::string& service, const std::string& account) {
    auto call = run(Op::Remove, service, account, nullptr);
    std::lock_guard lock(call->mutex);
    if (!call->done || !call->ok) noteFailure(*call);
}

bool LibsecretStore::store(const std::string& service, const std::string& account,
                           const std::string& secret) {
    auto call = run(Op::Store, service, account, &secret);
    std::lock_guard lock(call->mutex);
    if (!call->done || !call->ok) {
        noteFailure(*call);
        return false;
    }
    return true;
}

}  // namespace zuroru::adapters
