# The printers' transcript: one `print` per printer, filled and null or empty.
set pagination off
set width 0
set confirm off
break stopHere
run
up
print text
print emptyString
print buffer
print emptyBuffer
print fields
print noFields
print loaded
print notLoaded
print list
print emptyList
print names
print emptyNames
print pool
print emptyPool
print *released
print task
print noTask
print time
print date
print epoch
print epochDate
print memory
print emptyMemory
print closedFile
print unnamedFile
print records
print reader
print noStream
print table
print emptyTable
kill
