<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Client version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Surveillance system</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Surveillance system version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Daros firmware version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Duvra Station version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GPU</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Newer version available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version %1 is available for download.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your software is up to date.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Debug mode</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ActiveItemMenu</name>
    <message>
        <source>Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>by</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Created time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last modified time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open E-map Editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Discard changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlock view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename e-map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add new view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add sub-folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete e-map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Average time-Divided playback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera home page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI task</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locate in list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Manual Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable Manual Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto arrange view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trigger motion event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Settings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AddCameraPopup</name>
    <message>
        <source>Camera Selection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Camera Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Stream Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Summary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adding cameras...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AudioSlider</name>
    <message>
        <source>Sound notifications</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AutoCrusingConfigDialog</name>
    <message>
        <source>Auto Cruising Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preset point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>secs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Range: 3 - 300 secs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable auto cruising</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop auto crusing when PTZ controls are in use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AutoCrusingListView</name>
    <message>
        <source>Preset point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BaseModalPopup</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BatchEditCamPopup</name>
    <message>
        <source>Batch Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brand/Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port and account settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RTSP Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTPS Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply to All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BookmarkEditDialog</name>
    <message>
        <source>Bookmark detail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Creater:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BookmarkLine</name>
    <message>
        <source>Delete Timestamp</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BookmarkPanel</name>
    <message>
        <source>Timestamp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Metadata URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Recordings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Timestamp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timestamp Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This search will take a long time. Try specifying more search criteria to narrow the scope of your search.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total results: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searching</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No available data.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try other keywords.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This search will take a long time to complete. Please make your search criteria more precise.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click the timestamp button in the time navigator to add timestamps.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Recordings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event playback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reached the maximum number of Event playback: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BookmarkPopup</name>
    <message>
        <source>Timestamp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CalendarIconInfoPopup</name>
    <message>
        <source>Contains regular recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contains event recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CalendarPopup</name>
    <message>
        <source>Choose date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Today</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous year</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next month</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next year</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to retrieve the recording information. Click Refresh and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cameras that are added to %1 do not support event recording.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Specify playback time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Learn more about icons</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CameraAiTaskMenu</name>
    <message>
        <source>The AI task &quot;%1&quot; could not be deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The AI task &quot;%1&quot; could not be switched on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The AI task &quot;%1&quot; could not be switched off.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to delete this task?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to delete this event?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CameraEventSettings</name>
    <message>
        <source>Failed to get the status of event settings of cameras. Please try to log out and log in again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: The camera settings must be configured from the camera webpage.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Customize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Rule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to enable %1 for camera %2. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to disable %1 for camera %2. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This rule involves other cameras. Are you sure you want to delete it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete this rule?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CameraEventSettingsMenu</name>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CameraFolderMode</name>
    <message>
        <source>Showing search results across all folders.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No matching cameras found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No cameras available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click + to add a folder and organize cameras.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This name already exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add sub-folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete folder &quot;%1&quot;? Its sub-folders will also be deleted, and all cameras will be moved to the root level.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete folder &quot;%1&quot;?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to move the folder here. The folder structure cannot exceed 7 levels.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CameraList</name>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add web page viewer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Index (A to Z)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Index (Z to A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name (Z to A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name (A to Z)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display removed channels at the bottom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display removed channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only cameras not in any view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only cameras not in any e-map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No cameras available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Currently Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Currently not recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Idle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group View</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CellActionIcon</name>
    <message>
        <source>Unsupported action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No URL set</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CellActionIconEditPopup</name>
    <message>
        <source>Add Action Icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Action Icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Testing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name (optional)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Action (HTTP request)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unsupported action (created by a newer version). The action is kept as is; only the icon and color can be changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>http(s):// or /path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter an http(s):// URL, or a path starting with / to call this camera&apos;s server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Request headers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add header</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e.g. Authorization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Header value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove header</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Request body</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CellActionIconLayer</name>
    <message>
        <source>Failed to trigger</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CertificateTrustDialog</name>
    <message>
        <source>The server&apos;s certificate is not trusted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate of this server has changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate of this server is not issued by a trusted authority.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server could not be reached.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate of this server is trusted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking the server&apos;s certificate...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server: %1:%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subject: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issuer: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Valid: %1 – %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SHA-256: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If you did not replace the server&apos;s certificate, someone may be intercepting the connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trust</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CheckMenu</name>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-Map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Surveillance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (All)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CheckTableBase</name>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CheckboxMessageDialog</name>
    <message>
        <source>Do not show this message again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CloseOriginFisheyeDialog</name>
    <message>
        <source>Close Fisheye Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to close fisheye images?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close original image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close original and dewarped images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CmvTag</name>
    <message>
        <source>Suspended.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Powered by %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 required.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ColorPickerGrid</name>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConfigCameraPage</name>
    <message>
        <source>Every day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Workdays</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Weekends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The schedule settings have been successfully modified.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transmission method</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transport protocol</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video format and recording settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capture mode:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image rotation:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mirror image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User-defined fisheye mounting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisheye mount type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable fisheye lens</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multiple stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream parameters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video compression</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frame rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bitrate control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bitrate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zdewarp setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream recording and auto snapshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continuous recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edge Recording Recovery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable audio recording (your camera must support audio)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pre-recording time (seconds)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Post-recording time (seconds)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto snapshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Take an Autosnap every </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>minute(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NAS folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote destination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote host IP address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destination path (network share or directory)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConfirmDialog</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConfirmPopup</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConnectionHistoryTab</name>
    <message>
        <source>Server Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No connection history</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No servers match your search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use the other tabs to discover and add servers.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ControlPanel</name>
    <message>
        <source>Focus in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Home (main preset position)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Focus out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable auto cruising</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable auto cruising</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto focus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preset point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No preset points</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh Preset Position Settings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CreateAllCameraViewDialog</name>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to automatically create a view that contains all cameras?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do not show this message again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DropTempItem</name>
    <message>
        <source>Drag and drop a Camera or E-Map here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DynamicGridView</name>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insert row above</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insert row below</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insert column left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insert column right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete column</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The number has reached the maximum amount allowed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can only create up to 9 regions of interest.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save snapshot failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Untitled View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There are no events to check.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EditCameraPage</name>
    <message>
        <source>Test failed. Please check that the relevant settings and information are correct, and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Manually</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Batch edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brand</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RTSP Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTPS Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EditCameraPopup</name>
    <message>
        <source>The schedule settings have been successfully modified.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Camera Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading camera settings...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving settings...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test failed. Please check that the relevant settings and information are correct, and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unsaved Changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have unsaved changes. Do you want to discard them?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Discard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ElapsedTimeDialog</name>
    <message>
        <source>Elapsed time:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hour(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minute(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Second(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EmptyViewInfo</name>
    <message>
        <source>There are no camera items.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There are no available views.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click + to add a camera to the camera list to start viewing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can add a view item or drag a camera item to the view to start viewing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can add a layout by dragging and dropping multiple cameras and e-maps to the view.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ErrorMessageDialog</name>
    <message>
        <source>Server NAS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NAS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local NAS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Recordings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventPlaybackDialog</name>
    <message>
        <source>Event Playback</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventPlaybackItem</name>
    <message>
        <source>Previous 5 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next 5 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export recordings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Smart Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timestamp</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRecordingNodeExtension</name>
    <message>
        <source>Pre-recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>second(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Post-recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleActionFormCameraControl</name>
    <message>
        <source>Action Settings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preset Position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>camera IP</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleActionFormEmail</name>
    <message>
        <source>Custom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in failed. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleActionFormEmailMessage</name>
    <message>
        <source>Subject</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attach snapshot(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera (0)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 camera(s) selected (max %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Cameras (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Testing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send a Test Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test unsuccessful. Check the settings and try again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleActionFormEmailReceiver</name>
    <message>
        <source>Receiver</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter a valid email address.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleActionFormEmailSmtp</name>
    <message>
        <source>The value cannot be empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter a valid email address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select an e-mail account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMTP server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Secure connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SSL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TLS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OAuth is not available on this platform.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleActionFormNotification</name>
    <message>
        <source>Specify the message that will be sent to the mobile devices of the selected users when the event occurs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to send push notification to your mobile device. Make sure you have enabled the myZOLTcloud application or all devices are connected to the local network.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Users</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Specify the push notification message.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The message must not exceed 64 characters.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The value cannot be empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Install the ORV Client on your mobile device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in to ORV Client from your mobile device to enable push notification.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To see the list of paired devices, go to Surveillance System &gt; Notification &gt; Push.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleActionFormNotificationUserTable</name>
    <message>
        <source>Local user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Domain user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search users</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paired Devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading users...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No users found</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleActionFormSms</name>
    <message>
        <source>Are you sure you want to remove this SMS provider?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMSC Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add SMS service provider</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable SSL connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SSL port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS Server Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS server login name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS server login password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS server API_ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS Notification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Country code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cell phone No. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Testing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send a Test SMS Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test unsuccessful. Check the settings and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the phone number.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleActionFormSmsProviderDialog</name>
    <message>
        <source>The value cannot be empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incorrect or missing information in @@PhoneNumber@@ in the URL template text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incorrect or missing information in @@Text@@ in the URL template text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add SMS service provider</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit SMS service provider</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can configure the SMSC settings to send instant alerts from the SMS provider.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS service provider</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>URL template text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>URL template replaceable parameters:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The user name configured for this connection (optional)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password configured for this connection (optional)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The phone number of the recipient to receive this SMS message (required)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The text of the SMS message (required)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You will not be able to receive the SMS properly if the URL template text entered does not follow your SMS service provider’s format.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleActionFormSnapshot</name>
    <message>
        <source>Snapshot folder path:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleActionFormUrl</name>
    <message>
        <source>Raw</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The value cannot be empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the parameter is invalid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An unexpected error has occurred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The specified name already exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This target is currently used in other rules. Do you want to apply the changes to all the rules using this target?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can configure the target settings to send %1 event notifications to third-party applications.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP Method</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authentication mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Basic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP headers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP body</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Body type :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Testing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleActionUrlDialogs</name>
    <message>
        <source>Do you want to continue deleting this target?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to delete the selected target. This target is currently used in other rules.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleCameraFilter</name>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleDialogRow</name>
    <message>
        <source>Not detected yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Workdays</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Weekends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All events</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Any event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collapse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expand</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Action Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleEventFormURL</name>
    <message>
        <source>LAN IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WAN IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>myZOLTCloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The value cannot be empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contains invalid characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leading and trailing spaces are not allowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token length must be 8-32 characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token must be alphanumeric</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An event URL is generated for each event source. You can use the event URL with a third-party interface to trigger %1. To easily differentiate events, use a unique source name for each event.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event source name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: To easily differentiate events, use unique source names.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy to Clipboard</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleGmailOAuthDialog</name>
    <message>
        <source>Sign in with Google</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleHeaderBar</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRulePasswordField</name>
    <message>
        <source>Hide password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show password</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleStepperControl</name>
    <message>
        <source>second(s)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleTab</name>
    <message>
        <source>Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This event rule is created from &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete it from &quot;%1&quot; first. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Rules</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Rule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Cameras</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter event rule name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rule Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last Detection Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collapse All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expand All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No event rules yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Rule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This rule no longer exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot Delete Event Rule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete the selected items?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleTriggerAllEventsDialog</name>
    <message>
        <source>All Events</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can modify the following settings to specify the event rules.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actions are triggered if all events occur within the %1 seconds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Legend</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Trigger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Condition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Detection Period</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If this rule is applied in the Trigger Criteria settings, then all events must occur within this threshold to be viewed as triggered events. This is to prevent a single event from triggering multiple times.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Example:If the camera detects event 1, and then detects event 2 and event 3 within the next 10 seconds, %1 will consider all user defined events to have occurred within 10 seconds and trigger event rules.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleTriggerSettingsDialog</name>
    <message>
        <source>Event Rules</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can modify the following settings to specify the event rules.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Trigger Interval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Consecutive events will only trigger actions once within %1 seconds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Point Event Action Period</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actions will last for %1 seconds after point events.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Legend</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Trigger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event detected, not triggered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If consecutive events trigger event rules at the same time, these events will be viewed as the same event within this time period. This is to prevent frequent event triggers from causing system overload.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Example:If the camera/%1 detects the first event, and then three other events within the next 10 seconds, %1 will trigger event rules only once. Event rules will be triggered again after the 11th second following the detection of the first event.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event trigger interval will be disabled when event recording is configured as one of the trigger actions.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Point event detected and triggered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Recording Period</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If the event is a point event (it only has a start time but no end time), actions can be triggered after the event occurs to ensure the system captures the point event.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Example:When the camera detects an action event as a point event and sends the signal of the point event to %1, user defined actions such as event recording will be activated for 10 seconds. Footage will be recorded for 10 seconds after the point event occurs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleTypes</name>
    <message>
        <source>Motion Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm Input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cross Line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital Autotracking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Intrusion Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tampering Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PIR Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LPR License Plate Recognition (All)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LPR License Plate Recognition (Allowed)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LPR License Plate Recognition (Denied)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abandoned Object Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missing Object Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Human Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vehicle Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Departure Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrong Way Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loitering Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shock Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2-Wheeled Vehicle Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconnection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High Temperature Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High Temperature Alarm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low Temperature Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low Temperature Alarm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fire Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Space Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Space Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Space Full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Space Restored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk lifetime warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HDD Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Client Trigger Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Human Detection (AI)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Human Cross Line (AI)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Human Area Density (AI)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Human Area Stay (AI)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm Output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Take Snapshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital Output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Relay Output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Action URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No hard hat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No high vis vest</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleWizard</name>
    <message>
        <source>Edit Rule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Rule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Motion Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm Input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cross Line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital Autotracking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Intrusion Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tampering Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PIR Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LPR License Plate Recognition (All)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LPR License Plate Recognition (Allowed)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LPR License Plate Recognition (Denied)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abandoned Object Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missing Object Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Human Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vehicle Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Departure Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrong Way Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loitering Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shock Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2-Wheeled Vehicle Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconnection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High Temperature Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High Temperature Alarm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low Temperature Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low Temperature Alarm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fire Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Space Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Space Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Space Full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Space Restored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk lifetime warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HDD Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Client Trigger Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Area Intrusion</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cross-line Counting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Area Density</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Area Stay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Storage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm Output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Take Snapshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Push Notification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital Output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Relay Output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Action URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital I/O</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Workdays</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Weekends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom Schedule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Schedule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter a rule name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please add at least one event before proceeding.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please save the schedule before proceeding</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An unexpected error has occurred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rule Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Events and Actions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Summary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleWizardCameraModel</name>
    <message>
        <source>Local</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleWizardCameraSelector</name>
    <message>
        <source>Add Action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Personal Protection Equipment (PPE)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a PPE for which to trigger an event when detecting anyone not wearing the PPE in the detection zone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No hard hat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No high vis vest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target camera:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Source camera:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>See the steps below if you cannot find an camera previously added in Camera Settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Check the camera connection and status.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. For more information, see &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Compatibility</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. Click %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search camera name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event supported. Enable this event type on the camera webpage with your preferred connection method to allow %1 to trigger events.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event enabled. For detailed configurations, open the camera webpage with your preferred connection method.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: To configure Alarm Input, go to %1%2%3 &gt; Event &gt; Alarm Settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: Cameras marked with %1 require manual settings in the camera interface to enable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open camera interface</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Web Browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reverse Proxy</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleWizardDataManager</name>
    <message>
        <source>Every day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Workdays</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Weekends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom Schedule</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleWizardDialogs</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete schedule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to continue deleting this schedule?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to save the changes?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to save this time profile. The name already exists. Modify the name and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The event or action has not been specified. Check that the rule has at least one event and one action before proceeding to the next step.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You do not specify any action for this rule. %1 will only add a log entry when events are detected. No action will be triggered. Do you want to add this rule?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Identical Event URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The listed event rules share one or more Event URLs with the same Event Source Name and Token. All of them will be triggered when this Event URL is called.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to continue applying this Event URL?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Event URL could not be checked against other rules.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleWizardDisplayFormatter</name>
    <message>
        <source>Alarm Input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Triggered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N/A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm Output</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleWizardProfileList</name>
    <message>
        <source>Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Events List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actions List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select an event from the list and use the settings to create a new event.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select an action from the list and reuse the settings to create a new action.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No data to display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleWizardTabEvents</name>
    <message>
        <source>Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>second(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can add events and then assign corresponding actions. Different events can trigger the same action.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add one or multiple events to the list and select the trigger criteria to specify whether the actions will be performed when &quot;Any event&quot; occurs or only when &quot;All events&quot; occur.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Events List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No available events</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trigger criteria:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Any event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All events:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>occurring within %1 second(s).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event rules are triggered only if all events have occurred within this time period.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All actions added to the list will be triggered.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actions List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No available actions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Rules:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Trigger Interval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Consecutive events only trigger actions once within this time period.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Point Event Action Period</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actions will last for this period of time after point events.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleWizardTabName</name>
    <message>
        <source>Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter event rule name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable rule</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleWizardTabSchedule</name>
    <message>
        <source>Add Schedule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event rule schedule:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schedule name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Applications using this time profile:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collapse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expand</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Recording</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventRuleWizardTabSummary</name>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add one or multiple events to the list and select the trigger criteria to specify whether the actions will be performed when &quot;Any event&quot; occurs or only when &quot;All events&quot; occur.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All actions added to the list will be triggered.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable rule:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schedule:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trigger criteria:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Events</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Any event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>occurring within %1 second(s).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Rules:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Trigger Interval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>second(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Point Event Action Period</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventSettingDialog</name>
    <message>
        <source>Event Notification Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (DI)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closing the Settings window discards unsaved changes. Do you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Events</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Source type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Individual camera event setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event notification enabled for %1 camera(s).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merge consecutive duplicate events</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExportCameraPopup</name>
    <message>
        <source>No cameras selected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to export camera settings. Please check the server connection and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save file. Please check the file path and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Camera Connection setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV Files (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected camera channels:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Includes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera account and password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Basic stream settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exporting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brand</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port, HTTPS, RTSP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Cameras</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Review</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Source: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Customize Export Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If no items are selected, only basic camera channel information will be exported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please save the configuration file in UTF-8 encoding format.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When importing the configuration file, please note the following: The system supports all listed camera brands and models. Ensure the specified brand and model names are correct.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected Cameras:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 camera(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Items:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExportPopup</name>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create time-lapse task.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USB storage device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Estimated length:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Advanced settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enabling advanced settings may prolong the export process.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merge resolution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timestamp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital watermark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Face blur</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to unmount the USB storage device.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExportProgressDialog</name>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export file path:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export file name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generating</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Estimate time:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Estimating</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Elapsed time:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exported file size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transcoding:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel export process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to cancel the export?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FWUpdateDialog</name>
    <message>
        <source>Firmware update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Session timed out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General error (Error code: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock error (Error code: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file format is invalid. (Error code: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware downgrade is not supported. (Error code: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Firmware Update File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to connect to the ZOLT file server. Ensure your network connection is stable or check for updates later. (Error code: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System reboot error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error. (Error code: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locked. (Error code: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR_VERSION. (Error code: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR_DEV. (Error code: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR_ENV. (Error code: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR_TAR. (Error code: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR_EMMC. (Error code: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insufficient storage space. (Error code: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The firmware file download is incomplete. Perform the online update and download the file again. (Error code: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The firmware file copy is incomplete. Perform the manual update and select the file again. (Error code: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An unexpected error has occured.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading firmware update...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installing update...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploading the selected file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installing the selected file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Online Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download the firmware file from ZOLT server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select the firmware file from the USB storage device to update.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Latest version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restart the device automatically to complete firmware update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The firmware is up-to-date.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restarting…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A system restart is required to complete the update. Do you want to restart now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a .deb file from the USB storage device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FaceProfileServerSelector</name>
    <message>
        <source>Edit this profile on the following servers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking servers...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Applying... (%1/%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Succeeded: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Applying</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Success</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unselect All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry failed servers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server this action was started from is always included.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FaceTaskFisheyeDewarp</name>
    <message>
        <source>Fisheye dewarp control is locked because the AI task has enabled fisheye dewarp.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This AI task uses fisheye dewarp and cannot be enabled while this cell has a dewarped fisheye ROI child.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking whether this AI task uses fisheye dewarp.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FilePopup</name>
    <message>
        <source>Select a destination folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No USB storage device detected. Please insert a USB storage device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unmount</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Root</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FilterBar</name>
    <message>
        <source>Tag</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FinalConfirmDialog</name>
    <message>
        <source>Made a Mistake? Cancel in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FisheyeDewarpHintPopup</name>
    <message>
        <source>Fisheye Region Dewarp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scroll to Zoom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use mouse wheel to zoom in/out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drag to Pan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hold left button and drag to adjust viewing angle</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FisheyeMenu</name>
    <message>
        <source>Wall mount</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ceiling mount</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Table mount</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mounting Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View Types</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Original</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Region</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Panorama</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dual panorama</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quad</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create region dewarp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable panorama dewarp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create panorama dewarp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable dual panorama dewarp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create dual panorama dewarp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable quad dewarp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create quad dewarp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quick dewarped view setup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create %1 dewarped regions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create 1P2R</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dewarp Method</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zdewarp</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FisheyeRegionMenu</name>
    <message>
        <source>Virtual cruising</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fastest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Faster</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Medium</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slower</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slowest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cruising direction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clockwise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Counterclockwise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View original</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FolderViewList</name>
    <message>
        <source>Do you want to save and lock the view?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This view will be locked. Do you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A view is a customizable layout that consists of cameras and maps.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add new view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sort</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Untitled View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Untitled Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last Modified (Oldest)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last Modified (Newest)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name (Z to A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name (A to Z)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Tag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No views available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locked View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete View?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to delete this folder?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to delete this view?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlock View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This view will be unlocked. Do you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sequential mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a template</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Customize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save changes you have made to the view before you continue.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HddWarningDialog</name>
    <message>
        <source>Disk warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The following issues were detected:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remind me later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open dashboard</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HelpUsImproveDialog</name>
    <message>
        <source>Help Us Improve</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share how you use %1 and help us improve your experience! %1 only collects information on your usage and not your personal data. All usage data will be handled according to our Privacy Policy.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Join</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HintPopup</name>
    <message>
        <source>Do not show this message again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HistoryMenu</name>
    <message>
        <source>Name (A to Z)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name (Z to A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Newest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Oldest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multi-Server Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ImportCameraPopup</name>
    <message>
        <source>ORV Pro does not support this format. Please select a CSV file and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to upload the file to the server. Please check the connection and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to read the file. Please check the file and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No camera data found in the file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No cameras selected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 camera(s) imported successfully; %2 failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import failed. Unable to import camera channel settings. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Camera Connection setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV Files (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target Server:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a File to Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import camera connection settings. ORV only supports importing CSV files in UTF-8 encoding format. Some data in the configuration file may not be imported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a configuration file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Connection Settings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected camera channels:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Available camera channels:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brand/Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unrecognized stream and settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Importing cameras...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InfoDialog</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InfoPopup</name>
    <message>
        <source>Server QR code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logout</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InputTool</name>
    <message>
        <source>Keyboard</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LiveStreamItem</name>
    <message>
        <source>Video Extensions Required</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standby</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera removed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Access not allowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera home page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep aspect ratio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hardware acceleration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream option</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogCollectionFlow</name>
    <message>
        <source>The logs has been successfully downloaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An unexpected error has occurred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error. You need to upgrade the recording server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get logs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoginDialog</name>
    <message>
        <source>The user name or password is incorrect.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The maximum number of connections has been reached.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server did not answer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The verification code is incorrect.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to connect to the server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server&apos;s certificate is not trusted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter the address, port and user name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP address / host name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verification code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verify</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection history</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server did not answer as a recording server.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoginProfileMemberListPopup</name>
    <message>
        <source>Servers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoginProfileTypeCheckMenu</name>
    <message>
        <source>ORV Surveillance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ORV Pro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ORV Vodiz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ORV Center</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ORV Keldrum</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainFrame</name>
    <message>
        <source>All Cameras</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Cameras %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Face Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deep Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Smart Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Management</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Rules</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server Dashboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage Dashboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CPU usage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 MB free of %2 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failover</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to add the schedule. The schedule name already exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to add the schedule.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Error Code: %0)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to delete the schedule.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>add camera timeout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to connect to the server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>add camera fail. error code:%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select only one server to add/edit camera at a time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to add the camera(s). You do not have sufficient privileges to add the camera(s).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to load the camera settings. Please go back, verify the camera connection, and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Some required fields are blank. Check that all fields have been completed before proceeding to the next step.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit camera failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to edit the schedule. The schedule name already exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to edit the schedule.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit camera failed. error code:%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get the event rules of the camera(s). Please try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete the selected items?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Right Panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Newer version available</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closing %1 will stop all ongoing processes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All unsaved changes will be discarded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The current recording export task will be canceled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you still want to close %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The time or time zone of this computer differs from the server&apos;s.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Secure connection is required.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server did not answer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to connect to the server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password will expire in %1 days. Go to ORV Center to change your password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: The connection for ORV Center may be interrupted when the password has expired.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System Memory Below Recommended Limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>8 GB RAM is recommended for best performance.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initializing the secondary screen...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A web page asks to open %1 and sign in to it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open it only if you opened that page yourself.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server did not answer as a recording server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server&apos;s certificate is not trusted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SHA-256: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MessageDialog</name>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MultiComboBox</name>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MultiComboBoxMenu</name>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MultiConfirmDialog</name>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MultiConfirmMessageDialog</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do not show this message again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MultiHintPopup</name>
    <message>
        <source>Do not show this message again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MultiMessageDialog</name>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MultiScreenEditView</name>
    <message>
        <source>Unused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose output window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Assign cameras, e-maps, or views to multiple displays</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 supports showing surveillance images on up to 8 displays for better monitoring coverage. You can assign cameras, e-maps, or views to different displays.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Identify</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drag and drop an item here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full-screen</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MultiScreenTabEditView</name>
    <message>
        <source>Identify</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PTZMenu</name>
    <message>
        <source>Click and go</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PTZ controls</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No preset points</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preset point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto cruising</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PanelAddFileGrid</name>
    <message>
        <source>Upload a screenshot or file that helps illustrate the issue.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PanelCalendar</name>
    <message>
        <source>Failed to load recording data.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PanelChannelTable</name>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PanelResourceTable</name>
    <message>
        <source>Search Scope:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PanelSearchLanTable</name>
    <message>
        <source>Server Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PanelViewTable</name>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PlaybackItem</name>
    <message>
        <source>No Recordings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection timeout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PlaybackPanel</name>
    <message>
        <source>The playback speed decreases because of performance limitations.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Sustainable speed / Designated speed)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous 5 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rewind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next 5 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display all frames.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display keyframes only. This reduces system load when fast-forwarding or fast-rewinding videos.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next event</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QuickStartDialog</name>
    <message>
        <source>Unified Live and Playback Screens</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dynamic Layout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Customizable Region of Interest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Archive Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do not show this message again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Step %1/%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QuickViewList</name>
    <message>
        <source>Group View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ORV Keldrum Channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sequential mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sequential Mode Stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 stopped sequential mode because it does not meet the minimum of 2 views.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resume Rotation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rotation was paused while a camera was enlarged. Resume rotation? The countdown will restart from %1 seconds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stay Paused</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RenameDialog</name>
    <message>
        <source>Input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tag</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReviewCameraPage</name>
    <message>
        <source>ON</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verified</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unverified</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cameras added</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video format and recording setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capture mode:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image rotation:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mirror image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisheye mount type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multiple stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frame rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video compression</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bitrate control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bitrate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream recording and auto snapshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continuous recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable audio recording (your camera must support audio)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pre-recording time (seconds)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Post-recording time (seconds)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto snapshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Snapshot stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Take an Autosnap every </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>minute(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote destination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NAS folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RuleListDialog</name>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There are rule(s) using this/these camera(s). You can&apos;t delete it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To delete it, please go to %1 page to remove the camera(s) from the related settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Rule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rule(s) that are using this/these camera(s):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rule Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Action Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to delete the camera(s). You do not have sufficient privileges to delete the camera(s).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ScanConfigPopup</name>
    <message>
        <source>Advanced Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search this NAS network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search a different network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SchduleEditPopup</name>
    <message>
        <source>Schedule Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Workdays</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Weekends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All unsaved changes will be discarded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete the schedule?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit schedule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Schedule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete schedule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Applications using this time profile:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collapse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expand</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ScheduleNotifyPopup</name>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The schedule you want to delete is being used by other cameras.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please change the schedule setting of the following cameras to other schedule before deleting this schedule.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ScheduleRulePopup</name>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The schedule you want to delete is being used by other cameras.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please change the schedule setting of the following cameras to other schedule before deleting this schedule.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The schedule you want to delete is being used by other rules.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please change the schedule setting of the following rules to other schedule before deleting this schedule.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Rules</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ScheduleUsageTable</name>
    <message>
        <source>Event recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continuous recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edge Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto snapshot</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SearchLanTab</name>
    <message>
        <source>Server Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No servers found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No servers match your search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please check if there are servers on your local network, or click the Sync button to search again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SelectCamerasPage</name>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The following table lists the cameras found in this network. Select the camera(s) and click Next. If the camera you want to add is not on the list, click Next to manually add the camera.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Advanced Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cameras found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brand</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SeperateViewPopup</name>
    <message>
        <source>Width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The system generates a reference grid based on your specified width and height. The grid automatically adjusts when camera units are added or removed to maintain an optimal editing interface.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The number has reached the maximum amount allowed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add new view</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SequentialButton</name>
    <message>
        <source>No layout chosen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No view can be found for the sequential mode.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop sequential mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start sequential mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>secs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SequentialModeSettingsDialog</name>
    <message>
        <source>Sequential Mode Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select views that you want to display sequentially.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sequential Mode List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>secs (%1 - %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start sequential mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sequential list requires at least 2 views.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SequentialViewPopup</name>
    <message>
        <source>3 secs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5 secs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>10 secs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>15 secs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>30 secs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>45 secs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>60 secs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>120 secs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>150 secs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>secs (%1 - %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ServerListCheckMenu</name>
    <message>
        <source>Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (All)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ServerListSync</name>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ServerSelectPopup</name>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No results found</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System/Surveillance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alerts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-Map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tutorial</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help us debug</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI Agent Control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ZOLT account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Experimental Features</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changing the rendering backend requires restarting the application. Do you want to restart now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You will be disconnected from the server if you change the proxy settings. Do you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closing the Settings window discards unsaved changes. Do you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Profiles exported successfully to: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Profiles imported successfully from: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grid View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always show the toolbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Include channel index in channel names</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display stream information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display milliseconds during playback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep aspect ratio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display text color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose whether camera audio plays automatically when opening a Camera Unit. &quot;Remember last state&quot; stores your per-camera audio preference. The master volume control in the top toolbar mutes audio for all cameras and is managed separately from this setting.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default audio when opening Camera Unit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remember last state</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After login, automatically open with</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The view last opened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2x2 sequential mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open in full screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restart App</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timeline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default span:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>15 Minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>30 Minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 Hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2 Hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4 Hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>8 Hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>12 Hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>24 Hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The longer the timeline span is, the less often you need to move the timeline to browse recordings or locate events. You can also zoom in or zoom out on the timeline to adjust the span when needed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Experience Improvement Program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share usage data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share how you use %1 and help us improve your experience! %1 only collects information on your usage and not your personal data. All usage data will be handled according to our Privacy Policy.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset analytics prompt (debug)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open %1 webpages to configure settings of Network Manager, Storage Space, Control Panel, Kivlog Center, etc.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Surveillance Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open %1 webpages to configure more settings about Camera Settings, Recording Storage, Event Rules, Surveillance Privileges, etc.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alert Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highlight camera frame when there is an event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play sound for notifications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Event Notification Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable accurate screenshots automatically when the server supports it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When using a large GOP (Group of Pictures) stream, enabling accurate screenshots allows you to capture the exact moment an event occurs, but this will consume more computing power.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Icon Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always display icon name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Icon size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Small</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Medium_v2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always ask where to save snapshots</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Include timestamp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Include channel name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Include server name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream option preferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto selection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highest resolution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video anti-aliasing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable multi-thread decode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multithreaded decode requires any of the following.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. H.264 format with 3K resolution or greater</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. H.265 format with 1080P resolution or greater</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use hardware acceleration when available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable this option if you experience video artifacts or stability issues with your GPU driver.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable CPU load balancing for live display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When enabled, the client automatically adjusts video decoding quality during live view based on CPU usage to maintain smooth playback.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If the CPU is overloaded, some channels will temporarily reduce their frame rate or pause decoding.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabling this option may cause lag when viewing many channels simultaneously.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rendering backend</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto (</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximum number of hardware-accelerated channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Specifying a number larger than the default value %1 may affect the stability of the application.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live streaming buffering time:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A longer buffering time makes the streaming smoother, but it also increases the amount of latency.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Microphone gain - Noise reduction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera audio - Noise reduction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback Control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximum number of channels for Sync Playback mode:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Support FAT32</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always show the grid lines</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera unit arrangement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto shift</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto sort</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace the current unit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the Quick Tutorial upon startup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quick Tips</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show all Quick Tips</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changes applied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authentication</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use manual proxy settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Host server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HDMI Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Secondary monitors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extend to right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extend to left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Duplicated</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page Visibility</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always show Experimental Features</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When enabled, this page stays visible in Settings even when the app is not started in debug mode, and the choice is kept after restarting the app.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback OSD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide the playback OSD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multi-Server Face Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply face profile operations to multiple servers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Object Change Finder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable the Object Change Finder on the timeline toolbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>H.264/H.265 Watermark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable H.264/H.265 watermark support</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deep Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Deep Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the relevance value on Deep Search results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time-Lapse Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Time-Lapse export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Face Blur Mask</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable face blur mask</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Enhancement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable audio enhancement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live Face Blur</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable live face blur</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Detection sensitivity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lower value = more sensitive (may blur non-faces). Higher value = stricter detection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable audio analysis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Master switch for the features below. Everything runs locally on this computer; no audio is ever uploaded. This is an experimental feature.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show sound detection indicator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable speech-to-text (subtitles)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speech-to-text is unavailable: this build was compiled without the sherpa-onnx engine.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Higher accuracy (beam search, uses more CPU)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pick a language, then Download — the model is hash-verified before use. Subtitles are transcribed for the selected (active) cell — click a cell, then turn on CC in its toolbar.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable sound-event detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recognizes non-speech incidents on the selected (active) cell and shows a description on it. Turn on CC in the cell&apos;s toolbar to start detection. Runs locally; no audio is uploaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select at least one sound type — detection will not run.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keyword alerts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Words to watch for in the live transcript. Only a match is recorded — the transcript itself is never saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add keyword</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximum %1 keywords</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enhanced Dashboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable enhanced server overview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI Detection on E-map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable AI detection position mapping on E-map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenStreetMap E-map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable OpenStreetMap E-map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login Profiles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Preview Timeline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Event Preview Timeline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voice Input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable voice input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SOCKS5 Proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable SOCKS5 proxy support</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mobile Pairing QR Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show server QR code in user info popup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The code holds the server&apos;s pairing address for the mobile apps (dizod://, surv:// or didizu://).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dynamic View Layout Icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show layout preview icon in view list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Native Event Rule Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable native event rule dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Force Autonomy Proxy (QA Diagnostic)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Force every autonomy connection to go through Center&apos;s reverse proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Service Migration Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Detect a migrated NAS and offer to keep a legacy service connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cell Action Icons</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allow placing action icons on video cells</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Two-Way Talk (walkie-talkie)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable redesigned two-way talk (walkie-talkie)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Region</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Global</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>China</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manage ZOLT account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Session expired.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Beta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Accept AI Agent commands</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When enabled, this client starts a local-only endpoint and accepts commands from your AI assistant through the built-in orv_ctrl skill. Turning it off stops the service immediately.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: Query and control results may differ from your expectations depending on the AI assistant and model used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View Tutorial</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI Agent Control is enabled. External AI assistants can drive this client through the bundled orv_ctrl skill via a localhost-only endpoint. Anything the assistant reads — camera lists, server status, screenshots, recordings — is sent to that vendor&apos;s cloud per its privacy policy. Avoid use with cameras that capture sensitive scenes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skill Installation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy the snippet below and paste it into the chat input of your AI assistant. The assistant will install the bundled orv_ctrl skill from the location shown so it can drive this client on your behalf.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please install the skill from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copied to clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skill location:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Package application logs to help support and engineering diagnose issues. When you are not signed in, only the local client logs are collected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Software</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to change the resolution?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to delete login information of all devices managed by this ZOLT account? Or do you want to keep them but remove ZOLT account information?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speech-to-Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speech is transcribed locally on this computer. Audio and transcripts are never uploaded, and no transcript is saved — subtitles are shown live and then discarded. Enabling this downloads a speech model once (about 175 MB).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Agree &amp; Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Login Profiles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Login Profiles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Specify location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model not ready.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Translating…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pass-phrases do not match. Type the same pass-phrase twice.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading model… %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading model…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model failed to load: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deep Search AI Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deep Search uses an AI model that runs on this computer. It is downloaded once (about %1 MB) and kept for later searches.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading… %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ready (%1 MB, v%2) — v%3 available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ready (%1 MB, v%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not downloaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type text in any language to test…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Translate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language / model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model not downloaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model not downloaded (about %1 MB)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export or import server login profiles from the local database. Exported data is AES-encrypted with the pass-phrase below; the same pass-phrase is needed to import it, on this or another client.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pass-phrase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repeat pass-phrase (export)</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>The limit of 100 login profiles was reached; these %n profile(s) of the file were not imported:</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>(not translated — passed through) %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Deep Search AI Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete the downloaded model and free the disk space? Deep Search will download it again the next time you open the tab.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SipCallingList</name>
    <message>
        <source>Removed Channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The SIP call from Channel %1 has been disconnected unexpectedly.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Answer</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StatusButton</name>
    <message>
        <source>SYNC</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SystemInfoDialog</name>
    <message>
        <source>Your connection session has been closed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The user name or password is incorrect.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The maximum number of connections has been reached.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The user password has expired. To log in, go to ORV Center and change the password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The system is busy, please try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your account requires advanced verification. Log into %1 and open this application from the menu.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server protocol does not match the client protocol.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An unexpected error has occurred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View/E-Map data from ORV Pro server is invalid.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The privilege setting has been changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to connect. ORV Guard is switching between modes. %1 will connect again when ORV Guard is ready.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ORV Center has updated the failover settings. Log in again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You currently use myZOLTcloud Dazu for %1. Its relay connection is designed for short-term and low-traffic transmission. Every session lasts for 30 minutes. To re-establish connections, log in again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TimeDividedPlaybackDialog</name>
    <message>
        <source>Average Time-Divided Playback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Split:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TimeDividedTool</name>
    <message>
        <source>Average Time-Divided Playback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timestamp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom in timeline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom out timeline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video Extensions Required</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TimelinePanel</name>
    <message>
        <source>All Recordings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only events</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream option</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timestamp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom in timeline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom out timeline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video Extensions Required</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You do not have the permission to access the recording data.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Offline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spare</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TopPanel</name>
    <message>
        <source>Get all logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Servers and clients</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get client logs only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get server logs only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PTZ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Layout Paging</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dashboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Takeover</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Protected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpaired</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Manual Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable Manual Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a PTZ camera in the view first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View the progress of firmware update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore Down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit Full Screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TwoWayAudioMsgDialog</name>
    <message>
        <source>Two-Way Talk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera connecting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera is connected. All audio input received from the microphone will be sent to the camera.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera audio input has been occupied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Microphone access is denied. Allow it in System Settings &gt; Privacy &amp; Security &gt; Microphone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to initialize audio input.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wait for release audio data...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TwoWayTalkPanel</name>
    <message>
        <source>Two-way Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera connecting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera audio input has been occupied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Microphone access is denied. Allow it in System Settings &gt; Privacy &amp; Security &gt; Microphone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to initialize audio input.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wait for release audio data...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UsbFormatProgressDialog</name>
    <message>
        <source>Formatting USB storage device...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Formatting completed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An unexpected error has occurred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VideoItem</name>
    <message>
        <source>Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback Only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera removed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Recordings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Access not allowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection timeout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection limit reached</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key frame only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop Frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collapse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expand</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital zoom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore window size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All child windows will be closed. Do you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to remove this content from the view?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Manual Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable Manual Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera home page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep aspect ratio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hardware acceleration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable this option if you experience video artifacts or stability issues with your GPU driver.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show metadata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream option</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Smart Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI Metadata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cross Line Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cross-line Counting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Area Density</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Face Recognition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Area Intrusion</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Area Stay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> / %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failover Channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standby</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Takeover</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Turn on audio to listen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video Extensions Required.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click and drag the mouse to look around</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2 / %3 %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server is unavailable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please check your network connection status, or check the file format and storage status on the server side.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No recordings found. Modify the specified date or time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set Region of Interest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Two-Way Talk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subtitles off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisheye dewarp control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PTZ controls</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>360° Camera Control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search by Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose snapshot save path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changing the Fisheye Dewarp method closes all open dewarp views.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dual fisheye (original)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Equirectangular (original)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Equirectangular</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spherical perspective</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Little planet (stereographic)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add action icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display counter name and value</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WebBrowserItem</name>
    <message>
        <source>Connecting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore window size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open in external browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scale by real size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep aspect ratio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recover Zoom factor</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WebEditorDialog</name>
    <message>
        <source>Edit Web Page Viewer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add web page viewer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display the web page in the view layout.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This feature is powered by Chromium (version %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This feature is powered by Chromium.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Some websites may not be fully compatible. If a page cannot be opened or rendered correctly, please open it in a desktop web browser on your PC instead.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Web page URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter url link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Customize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Original</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display Only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retries when connection fails</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No retries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom headers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Header names follow HTTP conventions (letters, digits, and !#$%&amp;&apos;*+-.^_`|~). Values must not contain newlines.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add header</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximum %1 headers per page.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sent with every request to this page. Use for site-specific authentication tokens or other required headers.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e.g. Authorization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Header value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove header</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fix the highlighted header rows before saving.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WebMediaQuestion</name>
    <message>
        <source>%1 wants to use your camera and microphone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deny</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WebViewTab</name>
    <message>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WebViewTabHost</name>
    <message>
        <source>Edit Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI Task</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WindowTitleBar</name>
    <message>
        <source>Restore window size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZDewarpSettingPopup</name>
    <message>
        <source>ZDewarp Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera disconnected / connection failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press Reload to refresh after reconnection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dewarped Area</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Panorama Area</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fixed Ratio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X radius ratio :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Y radius ratio :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reload preview image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximum latitude :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Excluded radius ratio :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pan Value :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Original :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview not available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera disconnected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press Reload on the left to refresh.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Panorama preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZidDeviceList</name>
    <message>
        <source>Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No servers match your search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in with your ZOLT account to access your registered devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No surveillance systems found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shared</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Organization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in ZOLT account</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>cameralist</name>
    <message>
        <source>Standby</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failover Channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback Only</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>exportrules</name>
    <message>
        <source>Specify end time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The duration must be at least 30 seconds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected items have reached the maximum duration for recording export: %1 hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file name cannot contain any of these characters: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Original</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AVI (MJPEG)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MP4 (H.264)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;Auto&quot; is recommended for better compatibility.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to write.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please ensure that the export destination has sufficient space and permissions to write the file correctly.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You do not have the permission to access the recording data.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to retrieve the recording data. The action has timed out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to export the recordings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to decode the recordings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You do not have enough space for the imported recordings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unsupported video format.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No recordings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An unexpected error has occurred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recordings Unavailable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No recordings found. Modify the specified date or time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File name: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Unsuccessful</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to export the recordings. The process has timed out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Hour(s) %2 Minute(s) %3 Second(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Current available size: %1 GB)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>layout</name>
    <message>
        <source>Single Channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channels</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quickFilterEditDialog</name>
    <message>
        <source>Edit Quick Filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a filter name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select at least one</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Events</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a filter name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This name already exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Source type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Individual camera event setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event notification enabled for %1 camera(s).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
