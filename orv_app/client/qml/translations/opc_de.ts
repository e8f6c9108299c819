<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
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
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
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
        <source>Custom:</source>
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
        <source>Export failed. Check console log for details.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Profiles imported successfully from: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import failed. Check console log for details.</source>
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
        <source>Export or import server login profiles from the local database. Exported data is AES-encrypted and can only be imported by a client with the same key.</source>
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
</TS>
