import QtQml.Models

// Older name of a delegate model group, kept for documents that use it.
DelegateModelGroup {}
