<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="da_DK">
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
    <name>BaseModalPopup</name>
    <message>
        <source>Back</source>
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
        <source>Create views that show all %1 cameras?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do not ask again</source>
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
    <name>MultiComboBoxMenu</name>
    <message>
        <source>Search</source>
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
</TS>
