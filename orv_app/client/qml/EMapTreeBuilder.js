.pragma library

// The e-map tree of the side panel, without the data service: e-maps holding
// e-map icons are the parents of those e-maps. Server data may hold e-maps
// that link each other in a cycle; every walk here keeps the e-maps it has
// met, so a cycle ends and each e-map is listed once.
//
// An e-map is any object with guid, name and parentEmapGuid; getById(guid)
// answers one or null.

// Tree nodes { emap, children, allChildCount } of roots. childrenOf(emap)
// gives the e-maps below one, isListed(emap) whether it may show. An e-map
// that is not listed hides only itself: its listed descendants take its
// place. An e-map met before (higher on its path, or elsewhere in this tree)
// is not entered again.
function build(roots, childrenOf, isListed, seen) {
    const met = seen || {}
    const nodes = []
    for (let i = 0; i < roots.length; ++i) {
        const emap = roots[i]
        if (!emap || met[emap.guid])
            continue
        met[emap.guid] = true
        const children = build(childrenOf(emap) || [], childrenOf, isListed, met)
        if (!isListed(emap)) {
            for (let k = 0; k < children.length; ++k)
                nodes.push(children[k])
            continue
        }
        let count = children.length
        for (let k = 0; k < children.length; ++k)
            count += children[k].allChildCount
        nodes.push({ emap: emap, children: children, allChildCount: count })
    }
    return nodes
}

// The number of e-maps the nodes list (top rows and everything below).
function listedCount(nodes) {
    let n = nodes.length
    for (let i = 0; i < nodes.length; ++i)
        n += nodes[i].allChildCount
    return n
}

// The ancestors of an e-map, nearest first, by parentEmapGuid. cycle tells
// whether the chain came back to an e-map already on it.
function ancestors(emap, getById) {
    const out = []
    const met = {}
    if (emap)
        met[emap.guid] = true
    let guid = emap ? emap.parentEmapGuid : ""
    while (guid) {
        if (met[guid])
            return { list: out, cycle: true }
        met[guid] = true
        const parent = getById(guid)
        if (!parent)
            break
        out.push(parent)
        guid = parent.parentEmapGuid
    }
    return { list: out, cycle: false }
}

// Search mode's "(/top/…/parent)", empty for a top-level e-map.
function relationText(emap, getById) {
    const chain = ancestors(emap, getById).list
    if (chain.length === 0)
        return ""
    const names = []
    for (let i = chain.length - 1; i >= 0; --i)
        names.push(chain[i].name)
    return "(" + "/" + names.join("/") + ")"
}

// Whether target is the parent of current or any ancestor of it; false when
// current does not exist. A parent chain that runs in a cycle answers true,
// so that a drop that would close or extend it is refused.
function checkEmapIsParent(currentId, targetId, getById) {
    const current = getById(currentId)
    if (!current)
        return false
    const a = ancestors(current, getById)
    if (a.cycle)
        return true
    for (let i = 0; i < a.list.length; ++i)
        if (a.list[i].guid === targetId)
            return true
    return false
}

// childrenOf for e-map objects: the e-maps of its e-map and tree icons
// (types 1 and 2), in icon order, when they exist.
function iconChildren(emap, getById) {
    const out = []
    const icons = emap && emap.icons ? emap.icons : []
    for (let i = 0; i < icons.length; ++i) {
        const icon = icons[i]
        if (icon.type !== 1 && icon.type !== 2)
            continue
        const child = getById(icon.emapId)
        if (child)
            out.push(child)
    }
    return out
}
