import QtQuick
import QtTest
import "qrc:/EMapTreeBuilder.js" as Tree

// The e-map tree builder over tables of e-maps: the tree of e-map links,
// hidden e-maps giving their place to their descendants, links in a cycle
// cut with each e-map listed once, relation texts and the ancestry check.
TestCase {
    name: "EMapTreeBuilder"

    // e-maps: {guid: [child guids]}; parents from the links' first holder.
    function world(links, names) {
        const byId = {}
        Object.keys(links).forEach(function(g) {
            byId[g] = { guid: g, name: names && names[g] ? names[g] : g, parentEmapGuid: "", icons: [] }
        })
        Object.keys(links).forEach(function(g) {
            links[g].forEach(function(c, i) {
                byId[g].icons.push({ type: i % 2 === 0 ? 1 : 2, emapId: c })
                if (byId[c] && byId[c].parentEmapGuid === "")
                    byId[c].parentEmapGuid = g
            })
        })
        return byId
    }
    function shape(nodes) {
        return nodes.map(function(n) {
            return n.children.length ? n.emap.guid + "(" + shape(n.children) + ")" + n.allChildCount : n.emap.guid
        }).join(" ")
    }
    function buildFrom(byId, roots, hidden) {
        const get = function(g) { return byId[g] || null }
        return Tree.build(roots.map(get), function(e) { return Tree.iconChildren(e, get) },
                          function(e) { return (hidden || []).indexOf(e.guid) < 0 })
    }

    function test_build_data() {
        const edges = { A: ["B"], B: ["C", "D"], C: [], D: [], E: [] }
        return [
            { tag: "the edge list", links: edges, roots: ["A", "E"], hidden: [], tree: "A(B(C D)2)3 E", listed: 5 },
            { tag: "hidden B: its children under A", links: edges, roots: ["A", "E"], hidden: ["B"], tree: "A(C D)2 E", listed: 4 },
            { tag: "hidden A: B at the top", links: edges, roots: ["A", "E"], hidden: ["A"], tree: "B(C D)2 E", listed: 4 },
            { tag: "hidden A and B", links: edges, roots: ["A", "E"], hidden: ["A", "B"], tree: "C D E", listed: 3 },
            { tag: "a link to a missing e-map", links: { A: ["X"], B: [] }, roots: ["A", "B"], hidden: [], tree: "A B", listed: 2 },
            // Cycles: each e-map once, and the walk ends.
            { tag: "two e-maps holding each other", links: { A: ["B"], B: ["A"] }, roots: ["A"], hidden: [], tree: "A(B)1", listed: 2 },
            { tag: "an e-map holding itself", links: { A: ["A", "B"], B: [] }, roots: ["A"], hidden: [], tree: "A(B)1", listed: 2 },
            { tag: "a cycle of three", links: { A: ["B"], B: ["C"], C: ["A"] }, roots: ["A"], hidden: [], tree: "A(B(C)1)2", listed: 3 },
            { tag: "a cycle under a hidden e-map", links: { A: ["B"], B: ["A", "C"], C: [] }, roots: ["A"], hidden: ["A"], tree: "B(C)1", listed: 2 },
            { tag: "two parents of one child", links: { A: ["C"], B: ["C"], C: [] }, roots: ["A", "B"], hidden: [], tree: "A(C)1 B", listed: 3 },
        ]
    }
    function test_build(row) {
        const nodes = buildFrom(world(row.links), row.roots, row.hidden)
        compare(shape(nodes), row.tree)
        compare(Tree.listedCount(nodes), row.listed)
    }

    function test_relation_and_ancestry() {
        const byId = world({ Site: ["Block"], Block: ["Room"], Room: [], Alone: [] },
                           { Site: "Site", Block: "Block 2", Room: "Room 7", Alone: "Alone" })
        const get = function(g) { return byId[g] || null }
        compare(Tree.relationText(byId.Room, get), "(/Site/Block 2)")
        compare(Tree.relationText(byId.Block, get), "(/Site)")
        compare(Tree.relationText(byId.Alone, get), "")
        verify(Tree.checkEmapIsParent("Room", "Block", get))
        verify(Tree.checkEmapIsParent("Room", "Site", get))
        verify(!Tree.checkEmapIsParent("Site", "Room", get))
        verify(!Tree.checkEmapIsParent("Room", "Alone", get))
        verify(!Tree.checkEmapIsParent("Gone", "Site", get))
        // A parent that is gone ends the chain.
        byId.Block.parentEmapGuid = "Gone"
        compare(Tree.relationText(byId.Room, get), "(/Block 2)")
    }

    function test_parent_chain_in_a_cycle() {
        const byId = world({ A: ["B"], B: ["C"], C: [], D: [] })
        const get = function(g) { return byId[g] || null }
        byId.A.parentEmapGuid = "C" // A -> B -> C -> A
        const a = Tree.ancestors(byId.B, get)
        verify(a.cycle)
        compare(a.list.map(function(e) { return e.guid }).join(","), "A,C")
        compare(Tree.relationText(byId.B, get), "(/C/A)")
        // Any drop onto an e-map of the cycle is refused.
        verify(Tree.checkEmapIsParent("B", "D", get))
        verify(!Tree.checkEmapIsParent("D", "B", get))
        // An e-map that names itself as its parent.
        byId.D.parentEmapGuid = "D"
        verify(Tree.checkEmapIsParent("D", "A", get))
        compare(Tree.relationText(byId.D, get), "")
    }
}
