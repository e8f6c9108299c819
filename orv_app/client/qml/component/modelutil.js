.pragma library
// Uniform access to the models the controls accept: a JavaScript array of
// entries, a ListModel, or a plain number of rows.

function count(model) {
    if (model === undefined || model === null)
        return 0
    if (typeof model === "number")
        return model
    if (Array.isArray(model))
        return model.length
    if (model.count !== undefined)
        return model.count
    if (model.length !== undefined)
        return model.length
    return 0
}

function get(model, index) {
    if (index < 0 || index >= count(model))
        return undefined
    if (Array.isArray(model))
        return model[index]
    if (typeof model.get === "function")
        return model.get(index)
    return model[index]
}

function field(model, index, name, fallback) {
    var e = get(model, index)
    if (e === undefined || e === null)
        return fallback
    if (typeof e !== "object")
        return name === "text" ? String(e) : fallback
    var v = e[name]
    return v === undefined ? fallback : v
}

function textAt(model, index) {
    return field(model, index, "text", "")
}
