#pragma once
// The setter of every plain field of the remote models and the setup wizard: store the
// value, then tell the views through the model's changed().
#include <QObject>

#include <utility>

namespace orv {

template <typename Model, typename Field, typename Value>
void setModelField(Model &model, Field &field, Value &&value)
{
    field = std::forward<Value>(value);
    Q_EMIT model.changed();
}

} // namespace orv
