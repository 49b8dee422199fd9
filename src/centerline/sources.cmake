# Sources of src/centerline
