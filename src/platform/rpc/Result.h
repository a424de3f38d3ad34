#pragma once

#include "RpcError.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace rpc {

// What a server call hands back: its value, or the RpcError whose message is
// the text the operator sees. Test it before use:
//
//     auto rows = Server().AA_GetDataSet(request);
//     if (!rows) { showError(rows.error()); return; }
//     use(*rows);
//
// value() on a failed result raises the error, so code that has nothing
// better to do with a failure than pass it up (tests, a loop already inside a
// try) may still write value().
template <typename T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(RpcError error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() &
    {
        raiseIfFailed();
        return std::get<0>(m_state);
    }
    const T &value() const &
    {
        raiseIfFailed();
        return std::get<0>(m_state);
    }
    T value() &&
    {
        raiseIfFailed();
        return std::move(std::get<0>(m_state));
    }
    T valueOr(T fallback) const { return ok() ? std::get<0>(m_state) : std::move(fallback); }

    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T operator*() && { return std::move(*this).value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    // Only on a failed result.
    const RpcError &error() const { return std::get<1>(m_state); }
    // The error's text; "" on success.
    QString message() const { return ok() ? QString() : error().message(); }

private:
    void raiseIfFailed() const
    {
        if (!ok())
            throw std::get<1>(m_state);
    }

    std::variant<T, RpcError> m_state;
};

// A call that answers nothing but success or its error.
template <>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(RpcError error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    void value() const
    {
        if (m_failed)
            throw m_error;
    }
    const RpcError &error() const { return m_error; }
    QString message() const { return m_failed ? m_error.message() : QString(); }

private:
    RpcError m_error{RpcError::Kind::Protocol, QString()};
    bool m_failed = false;
};

// Runs work and hands back its value, or the RpcError it raised.
template <typename F>
auto capture(F &&work) -> Result<std::remove_cvref_t<std::invoke_result_t<F>>>
{
    using T = std::remove_cvref_t<std::invoke_result_t<F>>;
    try {
        if constexpr (std::is_void_v<T>) {
            work();
            return Result<void>();
        } else {
            return Result<T>(work());
        }
    } catch (const RpcError &e) {
        return e;
    }
}

} // namespace rpc
